// Long integer class LInt: the value, its decimal and hexadecimal texts, and Put.
#include "classes/lintobj.h"

#include "classes/numbers.h"

pClass<std::int32_t> LInt;

namespace {

// One text buffer for the whole class: every conversion overwrites it.
struct ClsVars {
  char ascii[16];
};

using Parents = pParentList<>;

struct InstVars {
  std::int32_t val;
};

InstVars* vars(object self) { return pInstVarsAt<InstVars, Parents::count>(self); }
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
// "ffffffff", never sixteen digits. They are the texts "%ld" and "%lx" give,
// written digit by digit: the formatting machinery would cost more than
// the rest of a pass line. Only the digits and the terminator are written.
char* digits(std::uint32_t u, unsigned base, char* end) {
  static constexpr char glyph[] = "0123456789abcdef";
  do {
    *--end = glyph[u % base];
    u /= base;
  } while (u);
  return end;
}

object text(bool negative, std::uint32_t magnitude, unsigned base) {
  char tmp[12];
  char* first = digits(magnitude, base, tmp + sizeof tmp);
  char* out = ascii();
  if (negative) *out++ = '-';
  while (first != tmp + sizeof tmp) *out++ = *first++;
  *out = '\0';
  return pObj(ascii());
}

object ToStd(object self) {
  std::int32_t v = vars(self)->val;
  auto u = static_cast<std::uint32_t>(v);
  return v < 0 ? text(true, 0u - u, 10) : text(false, u, 10);
}

object ToAlt(object self) { return text(false, static_cast<std::uint32_t>(vars(self)->val), 16); }

object GetESz(object) { return pNum(sizeof(InstVars::val)); }

object Put(object self, object stream) {
  ToStd(self);
  return poly::Puts(stream, ascii()) == pMinusOne ? nullptr : pMinusOne;
}

}  // namespace

void LInt_Install() {
  pInstallClass(LInt, "LInt", sizeof(ClsVars), sizeof(InstVars), Parents{}, New, [] {
    addPFunc(LInt, poly::opSet, Set);
    addPFunc(LInt, poly::opAcc, Acc);
    addNumConv(LInt, {.toLInt = ToLInt});
    addPFunc(LInt, poly::opToStd, ToStd);
    addPFunc(LInt, poly::opToAlt, ToAlt);
    addPFunc(LInt, poly::opGetESz, GetESz);
    addPFunc(LInt, poly::opPut, Put);
  });
}
