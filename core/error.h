// Error numbers and texts, and the fatal exits.
#pragma once

#include "core/object.h"

// ORDER pErrType: each error's number, name and text, in number order; the
// numbers index pErrText, which error.cpp builds from this list and checks.
// clang-format off
#define POLY_ERRORS(X)                                       \
  X(0, pErrOK, "No error reported")                          \
  X(1, pErrBADALIAS, "Bad Alias for polymorph function")     \
  X(2, pErrOUTOFMEM, "Memory Allocation Error Timeout")      \
  X(3, pErrBADINSTANCE, "Bad object Instance")               \
  X(4, pErrFATALDATA, "Fatal internal dataBase error")       \
  X(5, pErrBADCLASS, "Bad object Class")
// clang-format on

#define POLY_ERROR_NUMBER(num, name, text) name = num,
enum pErrType : int { POLY_ERRORS(POLY_ERROR_NUMBER) };
#undef POLY_ERROR_NUMBER
inline constexpr int pErrCount = 6;

extern const char* const pErrText[pErrCount];

// The current error: set by whoever raises one, reset to pErrOK only by
// memErr (collector.h) after an emergency collection that released something
// (or made room in a full registry ring).
extern pErrType pErrNum;

// Writes the text of pErrNum (of pErrFATALDATA for a number out of range) to
// standard error, with no line end, and aborts: what the default routine of
// Err does for every error but pErrOUTOFMEM.
[[noreturn]] void pErrAbort();

// Writes "Memory Allocation Error Timeout" and aborts: for the core's own
// structures, whose allocation is never retried.
[[noreturn]] void ExitMem();

// Writes `text` to standard error, as it stands, and aborts.
[[noreturn]] void pFatal(const char* text);
