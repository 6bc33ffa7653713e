// The process environment, through the C library's own table.
#include "platform/env.h"

#include <cstdlib>

const char* envValue(const char* name) { return std::getenv(name); }
