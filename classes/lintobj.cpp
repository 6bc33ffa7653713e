// Long integer class LInt: the value, its decimal and hexadecimal texts, and Put.
#include "classes/lintobj.h"

#include <cstdio>

#include "classes/numbers.h"

pClass<std::int32_t> LInt;

namespace {

// One text buffer for the whole class: every conversion overwrites it.
struct ClsVars {
  char ascii[16];
};

struct InstVars {
  std::int32_t val;
};

InstVars* vars(object self) { return pInstVars<InstVars>(self); }
char* ascii() { return pClsVars<ClsVars>(LInt)->ascii; }

object New(object instance, std::int32_t value) {
  pNewScope scope(LInt);
  auto* iv = static_cast<InstVars*>(makeInst(LInt, &instance));
  iv->val = value;
  return instance;
}

object Set(object self, std::int32_t newVal) {
  vars(self)->val = newVal;
  return self;
}

object Acc(object self) { return pObj(&vars(self)->val); }

object ToLInt(object self) { return self; }

// The texts are of the 32-bit value whatever the width of long: -1 gives
// "ffffffff", never sixteen digits.
object ToStd(object self) {
  std::snprintf(ascii(), sizeof(ClsVars::ascii), "%ld", static_cast<long>(vars(self)->val));
  return pObj(ascii());
}

object ToAlt(object self) {
  auto bits = static_cast<std::uint32_t>(vars(self)->val);
  std::snprintf(ascii(), sizeof(ClsVars::ascii), "%lx", static_cast<unsigned long>(bits));
  return pObj(ascii());
}

object GetESz(object) { return pNum(sizeof(InstVars::val)); }

object Put(object self, object stream) {
  ToStd(self);
  return poly::Puts(stream, ascii()) == pMinusOne ? nullptr : pMinusOne;
}

}  // namespace

void LInt_Install() {
  poly::New(pMinusOne, sizeof(ClsVars), sizeof(InstVars), &LInt.h, {});
  addPNew(LInt, New);
  addPFunc(LInt, poly::opSet, Set);
  addPFunc(LInt, poly::opAcc, Acc);
  addNumConv(LInt, {.toLInt = ToLInt});
  addPFunc(LInt, poly::opToStd, ToStd);
  addPFunc(LInt, poly::opToAlt, ToAlt);
  addPFunc(LInt, poly::opGetESz, GetESz);
  addPFunc(LInt, poly::opPut, Put);
  rcsAlias(LInt, LInt);
}
