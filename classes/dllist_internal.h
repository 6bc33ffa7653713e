// The records of DLLink and DLList: the layout the kernel links its own queues by.
#pragma once

#include <cstdint>

#include "core/object.h"

// DLLink's instance variables.
struct DLLinkVars {
  object flink;  // the next link in the ring
  object blink;  // the previous link in the ring
};

// DLList's instance variables; the list's own DLLink part, its only part,
// heads the ring.
struct DLListVars {
  std::uint16_t numLinks;  // records in the ring; every emptiness test reads it
  object curView;          // link of the record Look, Next or Prev answered last
};

// A DLLink has no parents and a DLList one (its head), so their variables lie
// at fixed places: no need to read the class record on the kernel's paths.
inline DLLinkVars* dlLinkVars(object link) { return reinterpret_cast<DLLinkVars*>(pParts(link)); }
inline DLListVars* dlListVars(object list) {
  return reinterpret_cast<DLListVars*>(pParts(list) + 1);
}
inline object dlHead(object list) { return pParts(list)[0]; }
