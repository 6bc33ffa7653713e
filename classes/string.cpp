// String: a zero-terminated text on an Array part, replaced and extended by new storage.
#include "classes/string.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "classes/arryobj.h"
#include "classes/dynobj.h"
#include "classes/string_internal.h"

pClass<const char*> String;

namespace {

using Parents = pParentList<Array>;

struct InstVars {
  std::uint16_t slen;  // as last set by New, Set or Add; Get leaves it
};

InstVars* vars(object self) { return pInstVarsAt<InstVars, Parents::count>(self); }

// Every receiver of text and storage below is one that Acc or GetSz would
// check to no effect: the receiver of this call (held while it makes new
// storage), the String or the Array just made, or a part.
char* text(object self) { return stringText(self); }

// The text of new storage.
char* textOf(object array) { return pPtr<char>(arrayAcc(array)); }

// The text and its terminator must fit one block: a longer one would wrap
// slen + 1 and the copy would run past the storage.
bool fits(std::size_t len) { return len < dynMaxSize; }

// The length of a text that is there, or one that never fits for null: New,
// Set and Add refuse a null text as they refuse one too long.
std::size_t lengthOf(const char* s) { return s ? std::strlen(s) : dynMaxSize; }

// New storage of len + 1 zero bytes, free-standing when made outside New.
object newStorage(std::size_t len) {
  static poly::pNewNote arrayNote;
  return poly::NewKnown(Array, arrayNew, arrayNote, static_cast<std::uint16_t>(len + 1), 1);
}

// The text and the bytes the storage really has: the inherited ReSz can
// shrink it below slen + 1 without this class knowing.
StringStorage storage(object self) { return stringStorage(self); }

object New(object instance, const char* source) {
  std::size_t len = lengthOf(source);
  if (!fits(len)) return nullptr;
  pNewScope scope(String);
  auto* iv = static_cast<InstVars*>(makeInst(String, &instance));
  iv->slen = static_cast<std::uint16_t>(len);
  if (!newStorage(len)) return unmakeInst(instance);  // its Array part
  std::memcpy(text(instance), source, len + 1);
  return instance;
}

object GetSz(object self) { return pNum(vars(self)->slen); }

object Set(object self, const char* newStr) {
  std::size_t len = lengthOf(newStr);
  if (!fits(len)) return nullptr;
  pHold keep(self);  // an emergency collection while newAry is made spares it
  vars(self)->slen = static_cast<std::uint16_t>(len);
  object newAry = newStorage(len);
  std::memcpy(textOf(newAry), newStr, len + 1);
  makePart(self, newAry);
  return self;
}

object Add(object self, const char* apdStr) {
  InstVars* iv = vars(self);
  std::size_t apdLen = lengthOf(apdStr);
  std::size_t newLen = iv->slen + apdLen;
  if (!fits(newLen)) return nullptr;
  pHold keep(self);  // as in Set
  object newAry = newStorage(newLen);
  char* newStr = textOf(newAry);
  // The current text up to its zero, but never more than the stored length
  // or the storage: a byte written over the zero must not lengthen the copy.
  StringStorage now = storage(self);
  const char* old = now.text;
  std::size_t limit = std::min<std::size_t>(iv->slen, now.room);
  auto* zero = static_cast<const char*>(std::memchr(old, 0, limit));
  std::memcpy(newStr, old, zero ? static_cast<std::size_t>(zero - old) : limit);
  // Appended at the stored length, not at the first zero of the current text.
  std::memcpy(newStr + iv->slen, apdStr, apdLen + 1);
  iv->slen = static_cast<std::uint16_t>(newLen);
  makePart(self, newAry);
  return self;
}

// The text ends at its zero or, when the inherited Putc wrote over that
// zero, at the end of the storage: a block's rounding tail is not zeroed, so
// Puts must never look past it. Such a text goes out in zero-ended pieces.
constexpr std::size_t putPiece = 256;

object Put(object self, object stream) {
  StringStorage now = storage(self);
  const char* t = now.text;
  std::size_t left = now.room;
  if (std::memchr(t, 0, left)) return poly::Puts(stream, t) == pMinusOne ? nullptr : pMinusOne;
  do {
    char piece[putPiece];
    std::size_t n = std::min(left, putPiece - 1);
    std::memcpy(piece, t, n);
    piece[n] = 0;
    if (poly::Puts(stream, piece) == pMinusOne) return nullptr;
    t += n;
    left -= n;
  } while (left > 0);
  return pMinusOne;
}

object Get(object self, object stream) {
  // The line may take slen + 1 bytes, but no more than the storage has and
  // no more than the 16-bit signed size that Gets is given.
  StringStorage now = storage(self);
  std::size_t max = std::min<std::size_t>({vars(self)->slen + 1u, now.room, INT16_MAX});
  if (max == 0) return nullptr;  // not even the terminator fits
  if (!poly::Gets(stream, now.text, static_cast<std::int16_t>(max))) return nullptr;
  return pMinusOne;
}

}  // namespace

void String_Install() {
  pInstallClass(String, "String", 0, sizeof(InstVars), Parents{}, New, [] {
    addPFunc(String, poly::opGetSz, GetSz);
    addPFunc(String, poly::opSet, Set);
    addPFunc(String, poly::opAdd, Add);
    addPFunc(String, poly::opPut, Put);
    addPFunc(String, poly::opGet, Get);
  });
}
