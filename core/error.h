// Error numbers and texts, the default error routine and the fatal memory exit.
#pragma once

#include "core/object.h"

// ORDER pErrType: the numbers index pErrText; keep both in step.
enum pErrType : int {
  pErrOK = 0,
  pErrBADALIAS = 1,
  pErrOUTOFMEM = 2,
  pErrBADINSTANCE = 3,
  pErrFATALDATA = 4,
  pErrBADCLASS = 5,
};
inline constexpr int pErrCount = 6;

extern const char* const pErrText[pErrCount];

// The current error: set by whoever raises one, reset to pErrOK only by
// memErr after an emergency collection that released something (or made
// room in a full registry ring).
extern pErrType pErrNum;

// Default routine of Err. For pErrOUTOFMEM it runs emergency collection
// passes until one released an instance (or, called with the registry ring
// full, until the ring has room), resets pErrNum and answers null so that
// the caller retries; after 32769 fruitless passes it calls ExitMem.
// Every other error writes its text to standard error, with no line end, and
// aborts.
object memErr(object instance);

// Writes "Memory Allocation Error Timeout" and aborts: for the core's own
// structures, whose allocation is never retried.
[[noreturn]] void ExitMem();

// Writes `text` to standard error, as it stands, and aborts.
[[noreturn]] void pFatal(const char* text);
