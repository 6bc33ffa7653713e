// The number family: the conversion operations its classes may answer.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <climits>

#include "../core/poly.h"

// One routine per conversion of the family, null for those a class leaves
// out. ToChar, ToSInt and ToUSInt are named here for the family's sake; a
// conversion no class implements keeps an empty routine table.
struct NumConv {
  object (*toChar)(object) = nullptr;
  object (*toSInt)(object) = nullptr;
  object (*toUSInt)(object) = nullptr;
  object (*toLInt)(object) = nullptr;
};

// Registers a class's conversions, in the family's order, at the point of
// the installer where it is called.
inline void addNumConv(object cls, const NumConv& conv) {
  if (conv.toChar) addPFunc(cls, poly::opToChar, conv.toChar);
  if (conv.toSInt) addPFunc(cls, poly::opToSInt, conv.toSInt);
  if (conv.toUSInt) addPFunc(cls, poly::opToUSInt, conv.toUSInt);
  if (conv.toLInt) addPFunc(cls, poly::opToLInt, conv.toLInt);
}

// What std::atol answers for `text`, without the C library's locale and
// base machinery: blanks (space, \t \n \v \f \r) skipped, one optional sign,
// then decimal digits up to the first other character; a value beyond long
// is held at LONG_MAX or LONG_MIN, as the C library holds it.
inline long decimalValue(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Gathered as a negative number, whose range reaches LONG_MIN.
  long v = 0;
  bool over = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    long d = *text - '0';
    if (v < (LONG_MIN + d) / 10) over = true;
    if (!over) v = v * 10 - d;
  }
  if (over) return negative ? LONG_MIN : LONG_MAX;
  if (negative) return v;
  return v == LONG_MIN ? LONG_MAX : -v;
}

#pragma GCC visibility pop
