// Standard stream StdStrm: the stream operations over a standard file.
#pragma once

#include <cstdio>

#include "core/poly.h"

// The class handle; New(StdStrm, std::FILE* fStream) makes an instance, or answers null for a
// null file. A null text, buffer or format is answered with its function's failure result.
extern pClass<std::FILE*> StdStrm;

void StdStrm_Install();
