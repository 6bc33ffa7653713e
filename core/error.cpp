// Error numbers and texts, the default error routine and the fatal memory exit.
#include "core/error.h"

#include <cstdio>
#include <cstdlib>

#include "core/collector.h"
#include "core/collector_internal.h"

// ORDER pErrType
const char* const pErrText[pErrCount] = {
    "No error reported",   "Bad Alias for polymorph function", "Memory Allocation Error Timeout",
    "Bad object Instance", "Fatal internal dataBase error",    "Bad object Class",
};

pErrType pErrNum = pErrOK;

namespace {
// Emergency passes memErr runs before it gives up: the pass that follows a
// count above this ends the process whatever it achieved.
constexpr std::uint32_t maxEmergencyPasses = 32767;
}  // namespace

void pFatal(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
  std::abort();
}

void ExitMem() { pFatal(pErrText[pErrOUTOFMEM]); }

object memErr(object) {
  if (pErrNum != pErrOUTOFMEM) {
    int n = pErrNum;
    pFatal(n >= 0 && n < pErrCount ? pErrText[n] : pErrText[pErrFATALDATA]);
  }
  // A full ring (addInst waits here) needs room, not a release: a pass that
  // only drops the entries of permanent instances makes room, and going on
  // until something is released would take every young instance with it, or
  // time out with a ring that holds nothing but permanent entries.
  bool ringFull = numInst == pRingMax;
  Killed = 0;
  for (std::uint32_t passes = 0; !Killed && !(ringFull && numInst < pRingMax); ++passes) {
    ErrMem = 1;
    garbage();
    if (passes > maxEmergencyPasses) ExitMem();
  }
  pErrNum = pErrOK;
  return nullptr;
}
