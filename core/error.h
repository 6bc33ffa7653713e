// Error numbers and texts, and the fatal exits.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstddef>

#include "object.h"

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

// Writes `text` to standard error, as it stands, and aborts. With POLY_DIAG
// set in the environment (to anything but "" or "0"; read at the first fatal
// exit) a line end and the line of pFailLine follow the text.
[[noreturn]] void pFatal(const char* text);

// What the failing call was, for that second line. The failure paths alone
// write it, so that a call that succeeds never pays for it: a lookup that
// fails notes the operation and the receiver (pFailNoteOp), and the exit that
// follows names its receiver (pFailOn). Only a note that came with a named
// receiver is written; one left from a failure that was survived is cleared.
struct pFailNote {
  const char* op = nullptr;  // the operation, or null when not known
  object recv = nullptr;     // the receiver the failure concerns
  bool named = false;        // recv is the receiver of the exit that follows
  bool failedCheck = false;  // recv failed the instance check: nothing is read through it
};
extern pFailNote pFail;

// A lookup of `op` failed on `recv`.
void pFailNoteOp(const char* op, object recv);
// The exit that follows concerns `recv`: an operation noted for another
// receiver is dropped. `failedCheck`: recv failed the instance check.
void pFailOn(object recv, bool failedCheck = false);
// The failure was survived (an emergency collection, an Err routine that returned).
void pFailClear();

// Writes into `line` (at most `size` bytes, the zero included) one line that
// ends in a line end: "poly: " and the noted operation and receiver. The
// receiver is named by the class layer's namer (pFailNamesWith) when it knows
// the handle as a class or a live instance; any other handle is "a handle that
// is no live instance" (for pErrBADCLASS, "no class").
void pFailLine(char* line, std::size_t size);

// The class layer's namer of a receiver (see pNameReceiver, which newClass
// hands over with the first class): writes the receiver into `out` and answers
// true, or answers false for a handle it does not know. `mayRead`: the handle
// passed the instance check where it was used, so a live instance may be
// looked for through it. Until one is handed over, no handle names a class or
// an instance of one.
using pReceiverNamer = bool (*)(object h, bool mayRead, char* out, std::size_t size);
void pFailNamesWith(pReceiverNamer namer);

#pragma GCC visibility pop
