// The version the library was built as, answered at run time.
#include "core/version.h"

int polyVersion() { return POLY_VERSION; }

const char* polyVersionText() { return POLY_VERSION_STRING; }
