// Dyn's instance variables, for the modules built on it that read a Dyn part of their own
// directly (Array, String).
#pragma once

#include <cstddef>
#include <cstdint>

#include "classes/dynobj.h"

using DynParents = pParentList<>;

// The block runs on from b to the end of the instance record.
struct DynVars {
  std::uint16_t sz;
  std::int8_t b[1];
};
static_assert(dynMaxSize + sizeof(DynVars) == 0xFFFF);

// Dyn's New routine, for the modules that make their own Dyn part
// (poly::NewKnown).
object dynNew(object instance, std::uint16_t size);

// `d` is an instance of class Dyn itself.
inline DynVars* dynVars(object d) { return pInstVarsAt<DynVars, DynParents::count>(d); }

// The block's bytes, reached past the one-element member that only marks
// where they start.
inline char* dynBytes(DynVars* iv) { return reinterpret_cast<char*>(iv) + offsetof(DynVars, b); }

// The variables of `d` when it is an instance of class Dyn itself, else
// null (for an empty part slot too): then only the dispatch knows what Acc
// and GetSz on it answer.
inline DynVars* dynExact(object d) { return d && pInstRec(d)->cls == Dyn ? dynVars(d) : nullptr; }

// The access refresh of the dispatch that a direct read of a Dyn part skips,
// made on the instance the read was for: lastAcc back at pAccFresh if it
// was below (a part, or a receiver its own call refreshed, stays as it is).
inline void dynReadRefresh(instType* rec) {
  if (rec->lastAcc < pAccFresh) rec->lastAcc = pAccFresh;
}
