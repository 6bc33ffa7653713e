// Standard stream StdStrm: the stream operations over a standard file.
#pragma once

#include <cstdio>

#include "core/poly.h"

// The class handle; New(StdStrm, std::FILE* fStream) makes an instance.
extern pClass<std::FILE*> StdStrm;

void StdStrm_Install();
