/* The C interface's header alone, as a C11 program includes it. */
#include "capi/poly_c.h"

int main(void) { return poly_val(POLY_MINUS_ONE) == -1 ? 0 : 1; }
