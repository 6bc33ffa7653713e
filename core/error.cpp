// Error numbers and texts, and the fatal exits.
#include "core/error.h"

#include <cstdio>
#include <cstdlib>

#define POLY_ERROR_TEXT(num, name, text) text,
const char* const pErrText[pErrCount] = {POLY_ERRORS(POLY_ERROR_TEXT)};
#undef POLY_ERROR_TEXT

namespace {
// ORDER pErrType: the list counts 0, 1, 2 ... so that each text sits at its
// error's number, and it names every error.
#define POLY_ERROR_NUMBER(num, name, text) num,
constexpr int numbers[] = {POLY_ERRORS(POLY_ERROR_NUMBER)};
#undef POLY_ERROR_NUMBER
constexpr bool inNumberOrder() {
  if (sizeof numbers / sizeof numbers[0] != pErrCount) return false;
  for (int i = 0; i < pErrCount; ++i)
    if (numbers[i] != i) return false;
  return true;
}
static_assert(inNumberOrder(), "ORDER pErrType: the texts follow the numbers 0 to pErrCount - 1");
}  // namespace

pErrType pErrNum = pErrOK;

void pFatal(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
  std::abort();
}

void ExitMem() { pFatal(pErrText[pErrOUTOFMEM]); }

void pErrAbort() {
  int n = pErrNum;
  pFatal(n >= 0 && n < pErrCount ? pErrText[n] : pErrText[pErrFATALDATA]);
}
