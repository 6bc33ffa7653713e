// Array: equal-size elements on a Dyn part, read and written as bytes at a position.
#include "classes/arryobj.h"

#include <algorithm>
#include <cstring>

#include "classes/arryobj_internal.h"
#include "classes/dynobj.h"

pClass<std::uint16_t, std::uint16_t> Array;

namespace {

using InstVars = ArrayVars;

InstVars* vars(object self) { return arrayVars(self); }

std::uint16_t storage(const InstVars* iv) { return arrayStorage(iv); }

// The product is checked in full: a size taken modulo 65536 would leave
// elements that the index check allows outside the block.
bool fits(std::uint16_t numElems, std::uint16_t elemSize) {
  return std::uint32_t{numElems} * elemSize <= dynMaxSize;
}

}  // namespace

object arrayNew(object instance, std::uint16_t numElems, std::uint16_t elemSize) {
  if (!fits(numElems, elemSize)) return nullptr;
  pNewScope scope(Array);
  auto* iv = static_cast<InstVars*>(makeInst(Array, &instance));
  iv->numElems = numElems;
  iv->elemSize = elemSize;
  static poly::pNewNote dynNote;
  if (!poly::NewKnown(Dyn, dynNew, dynNote, storage(iv))) return unmakeInst(instance);  // its Dyn
  iv->base = pPtr<byte>(arrayAcc(instance));  // just made and held
  return instance;
}

namespace {

object ReSz(object self, std::uint16_t numElems) {
  InstVars* iv = vars(self);
  if (!fits(numElems, iv->elemSize)) return nullptr;
  iv->numElems = numElems;
  poly::ReSz(getAinst(Dyn, self), storage(iv));
  // Held while the new block was made, so still a live record.
  iv->base = pPtr<byte>(arrayAcc(self));
  return self;
}

// Element i, or null when it is not below numElems or does not lie whole in
// the block (one put in smaller than the storage).
byte* element(object self, const InstVars* iv, std::uint16_t i) {
  if (i >= iv->numElems) return nullptr;
  ArrayBlock b = arrayBlock(self, iv);
  std::uint32_t at = std::uint32_t{iv->elemSize} * i;
  return at + iv->elemSize <= b.room ? b.base + at : nullptr;
}

object GetEl(object self, std::uint16_t i) { return pObj(element(self, vars(self), i)); }

object PutEl(object self, std::uint16_t i, const void* item) {
  InstVars* iv = vars(self);
  byte* to = item ? element(self, iv, i) : nullptr;
  return to ? pObj(std::memmove(to, item, iv->elemSize)) : nullptr;
}

object GetNel(object self) { return pNum(vars(self)->numElems); }

object GetESz(object self) { return pNum(vars(self)->elemSize); }

// The byte steps, which a stream's text-mode transfer takes too (arraySteps).
// At or past the storage's end the answer is -1 before the block is looked at.
object Getc(object self) {
  InstVars* iv = vars(self);
  return iv->curPos < storage(iv) ? arrayBytesOf(self, iv).get() : pMinusOne;
}

object Putc(object self, int c) {
  InstVars* iv = vars(self);
  return iv->curPos < storage(iv) ? arrayBytesOf(self, iv).put(c) : pMinusOne;
}

// The storage bounds the position; the byte moves stop short of it too where
// a block put in from outside is smaller (arrayBlock).
object GetPos(object self) {
  InstVars* iv = vars(self);
  return iv->curPos < storage(iv) ? pNum(iv->curPos) : pMinusOne;
}

object SetPos(object self, std::int32_t newPos) {
  InstVars* iv = vars(self);
  if (newPos < 0 || newPos >= storage(iv)) return nullptr;
  iv->curPos = static_cast<std::uint16_t>(newPos);
  return pNum(1);
}

}  // namespace

bool arrayOwnsGetc(pType rtn) { return rtn == pErase(Getc); }
bool arrayOwnsPutc(pType rtn) { return rtn == pErase(Putc); }

ArrayBytes arrayBytes(object part) { return arrayBytesOf(part, vars(part)); }

ArrayBlock arrayBlockDispatched(object part, const ArrayVars* iv) {
  byte* base = pPtr<byte>(poly::Acc(part));
  auto size = static_cast<std::uint16_t>(pVal(poly::GetSz(part)));
  return {base, std::min(size, arrayStorage(iv))};
}

void Array_Install() {
  pInstallClass(Array, "Array", 0, sizeof(InstVars), ArrayParents{}, arrayNew, [] {
    addPFunc(Array, poly::opReSz, ReSz);
    addPFunc(Array, poly::opGetEl, GetEl);
    addPFunc(Array, poly::opPutEl, PutEl);
    addPFunc(Array, poly::opGetNel, GetNel);
    addPFunc(Array, poly::opGetESz, GetESz);
    addPFunc(Array, poly::opGetc, Getc);
    addPFunc(Array, poly::opPutc, Putc);
    addPFunc(Array, poly::opGetPos, GetPos);
    addPFunc(Array, poly::opSetPos, SetPos);
    addPNull(Array, poly::opClrErr);
  });
}
