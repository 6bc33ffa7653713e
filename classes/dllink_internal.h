// The record of DLLink: its two links, at a fixed place, for the list code that steps rings in
// place.
#pragma once

#include <cstdint>

#include "core/install.h"
#include "core/object.h"

// DLLink's instance variables.
struct DLLinkVars {
  object flink;  // the next link in the ring
  object blink;  // the previous link in the ring
};

// DLLink has no parents, so its variables follow the header at once: the
// in-place ring steps need not read the class record.
using DLLinkParents = pParentList<>;
inline DLLinkVars* dlLinkVars(object link) {
  return pInstVarsAt<DLLinkVars, DLLinkParents::count>(link);
}
