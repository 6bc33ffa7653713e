/* The example's one handle kept where C code keeps it, as a poly_object of C's own type, so that
 * the debugger test sees the printer take C's handles as well. */
#include "capi/poly_c.h"

poly_object gCLint = 0;

void gdbKeepInC(poly_object o) { gCLint = o; }
