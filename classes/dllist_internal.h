// The records of DLLink and DLList: the layout the kernel links its own queues by.
#pragma once

#include <cstdint>

#include "classes/dllink.h"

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

// DLLink has no parents and DLList one (DLLink, its head), so their variables
// lie at fixed places: the kernel's paths need not read the class record.
using DLLinkParents = pParentList<>;
using DLListParents = pParentList<DLLink>;
inline DLLinkVars* dlLinkVars(object link) {
  return pInstVarsAt<DLLinkVars, DLLinkParents::count>(link);
}
inline DLListVars* dlListVars(object list) {
  return pInstVarsAt<DLListVars, DLListParents::count>(list);
}
inline object dlHead(object list) { return pParts(list)[0]; }
