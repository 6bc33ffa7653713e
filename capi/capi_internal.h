// What the C interface's files share: the range check of a C caller's numbers, the refusal
// texts, and the state of start-up.
#pragma once

#include <cstdint>
#include <limits>

#include "capi/poly_c.h"

// Ends the process with "<fn>: <what> <v> out of range (<lo> to <hi>)" and a line end: a number
// a C caller passed that the C++ parameter cannot hold. C++ refuses such a value at compile
// time; C cannot, so the check is made here, and the value is never cut.
[[noreturn]] void pcOutOfRange(const char* fn, const char* what, std::int64_t v, std::int64_t lo,
                               std::int64_t hi);

// Ends the process with "<fn>: <why>" and a line end: a C caller's argument that no C++
// caller could pass (a null list, a call out of its place).
[[noreturn]] void pcRefuse(const char* fn, const char* why);

// v when lo <= v <= hi; else the refusal above.
inline std::int64_t pcRange(std::int64_t v, std::int64_t lo, std::int64_t hi, const char* fn,
                            const char* what) {
  if (v < lo || v > hi) [[unlikely]]
    pcOutOfRange(fn, what, v, lo, hi);
  return v;
}

// v as the C++ parameter's type T, checked against T's range.
template <class T>
inline T pcFit(std::int64_t v, const char* fn, const char* what) {
  using L = std::numeric_limits<T>;
  return static_cast<T>(pcRange(v, L::min(), L::max(), fn, what));
}

// True while poly_init_with runs the program's installers: the one time a class can be made.
extern bool pcInstalling;
