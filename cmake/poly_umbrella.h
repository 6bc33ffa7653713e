// The whole library in one include, <poly.h>: the object core, start-up, the classes and the
// kernel. It stands beside the library's folder, include/poly/, and takes in <poly/poly.h>.
#pragma once

#include "poly/poly.h"
