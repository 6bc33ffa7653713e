/* The example's one handle kept where C code keeps it, as a poly_object of C's own type, so that
 * the debugger test sees the printer take C's handles as well; and a number whose type is named
 * `object`, which the printer must leave alone. */
#include "capi/poly_c.h"

poly_object gCLint = 0;

/* A type of the program's own that is named as the library's handle type is, and no handle. */
typedef long object;
object gNotAHandle = 5;

void gdbKeepInC(poly_object o) { gCLint = o; }
