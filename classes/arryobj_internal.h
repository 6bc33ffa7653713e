// The Array's instance variables, shared by its module and its bulk moves (arrybulk.cpp).
#pragma once

#include <cstdint>

#include "classes/arryobj.h"
#include "classes/dynobj.h"
#include "classes/dynobj_internal.h"

using ArrayParents = pParentList<Dyn>;

struct ArrayVars {
  byte* base;  // the Dyn part's bytes as New and ReSz found them (arrayBlock reads the part)
  std::uint16_t numElems;
  std::uint16_t elemSize;
  std::uint16_t curPos;  // next byte of Getc and Putc
};

// Array's New routine, for the modules that make their own Array part
// (poly::NewKnown).
object arrayNew(object instance, std::uint16_t numElems, std::uint16_t elemSize);

// `part` is an instance of class Array itself.
inline ArrayVars* arrayVars(object part) {
  return pInstVarsAt<ArrayVars, ArrayParents::count>(part);
}

inline std::uint16_t arrayStorage(const ArrayVars* iv) {
  return static_cast<std::uint16_t>(iv->numElems * iv->elemSize);
}

// The bytes an Array reaches: its Dyn part's block as it is at this moment,
// up to the storage or the block's end where that comes first. Read from the
// part at every access, never from a copy: a Dyn part replaced from outside
// the Array (ReSz sent to the part itself, makePart with a block of any
// size) leaves base naming a released block.
struct ArrayBlock {
  byte* base;
  std::uint16_t room;
};
// The same through the dispatch, for a Dyn slot that holds no Dyn (one
// emptied by hand ends the process there, as any dispatch to it does).
ArrayBlock arrayBlockDispatched(object part, const ArrayVars* iv);
inline ArrayBlock arrayBlock(object part, const ArrayVars* iv) {
  DynVars* d = dynExact(pParts(part)[0]);
  if (!d) [[unlikely]]
    return arrayBlockDispatched(part, iv);
  std::uint16_t storage = arrayStorage(iv);
  return {reinterpret_cast<byte*>(dynBytes(d)), d->sz < storage ? d->sz : storage};
}

inline ArrayBytes arrayBytesOf(object part, ArrayVars* iv) {
  ArrayBlock b = arrayBlock(part, iv);
  return ArrayBytes{b.base, b.room, &iv->curPos};
}

// Acc and GetSz on an Array, read from its Dyn part without a dispatch: the
// variables of that part when the records are exactly an Array holding a
// Dyn (one class compare each), else null (an heir's record, an empty slot),
// and then the dispatch answers. Of what the dispatch on the Array does, the
// read keeps the access refresh; it skips the table search, the walk to the
// part, and the instance check, which an Array the caller holds cannot fail
// (the receiver of its call, one just made or held, or a part of one).
// arrayDynBelow is the same without the refresh, for a read through a whole
// that refreshes itself.
inline DynVars* arrayDynBelow(object arr) {
  return arr && pInstRec(arr)->cls == Array ? dynExact(pParts(arr)[0]) : nullptr;
}
inline DynVars* arrayDynExact(object arr) {
  DynVars* d = arrayDynBelow(arr);
  if (d) dynReadRefresh(pInstRec(arr));
  return d;
}

// What Acc on such an Array answers: its Dyn part's first byte.
inline object arrayAcc(object arr) {
  if (DynVars* d = arrayDynExact(arr)) [[likely]]
    return pObj(dynBytes(d));
  return poly::Acc(arr);
}
