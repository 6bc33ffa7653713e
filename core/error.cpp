// Error numbers and texts, and the fatal exits.
#include "core/error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env.h"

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
pFailNote pFail;

void pFailNoteOp(const char* op, object recv) { pFail = pFailNote{op, recv, false, false}; }

void pFailOn(object recv, bool failedCheck) {
  const char* op = pFail.recv == recv ? pFail.op : nullptr;
  pFail = pFailNote{op, recv, true, failedCheck};
}

void pFailClear() { pFail = pFailNote{}; }

namespace {
pReceiverNamer receiverNamer = nullptr;
}  // namespace

void pFailNamesWith(pReceiverNamer namer) { receiverNamer = namer; }

void pFailLine(char* line, std::size_t size) {
  if (!pFail.named) {
    std::snprintf(line, size, "poly: no operation or receiver recorded\n");
    return;
  }
  // Nothing is read through a handle that failed the instance check, nor
  // through one that New found to be no class.
  char receiver[64];
  bool mayRead = !pFail.failedCheck && pErrNum != pErrBADCLASS;
  if (!receiverNamer || !receiverNamer(pFail.recv, mayRead, receiver, sizeof receiver))
    std::snprintf(receiver, sizeof receiver, "a handle that is no %s",
                  pErrNum == pErrBADCLASS ? "class" : "live instance");
  auto handle = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pFail.recv));
  std::snprintf(line, size, "poly: %s%s%s (handle 0x%llx)\n", pFail.op ? pFail.op : "",
                pFail.op ? " on " : "", receiver, handle);
}

namespace {
// POLY_DIAG asks for the second line. Read once: the first fatal exit is the last.
bool diagWanted() {
  const char* v = envValue("POLY_DIAG");
  return v && *v && std::strcmp(v, "0") != 0;
}
}  // namespace

void pFatal(const char* text) {
  std::fputs(text, stderr);
  if (diagWanted()) {
    char line[256];
    pFailLine(line, sizeof line);
    std::fputc('\n', stderr);
    std::fputs(line, stderr);
  }
  std::fflush(stderr);
  std::abort();
}

void ExitMem() { pFatal(pErrText[pErrOUTOFMEM]); }

void pErrAbort() {
  int n = pErrNum;
  pFatal(n >= 0 && n < pErrCount ? pErrText[n] : pErrText[pErrFATALDATA]);
}
