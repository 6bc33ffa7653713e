// The number family: the conversion operations its classes may answer.
#pragma once

#include "core/poly.h"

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
