// Instance registry, permanence and the incremental collector.
#pragma once

#include "core/object.h"

// Registers a new stand-alone instance (called by makeInst): lastAcc 1000 and
// an entry in the ring; an instance of a class with a Kill routine gets 32766
// and no entry. A full ring waits in memErr for room.
void addInst(object instance);

// Makes an instance permanent: 32767 (or 32766 for a class with a Kill
// routine). A remaining registry entry is dropped at its next visit.
void makePerm(object instance);

// One collector pass: visits numInst >> shftVal entries (at least one) from
// the tail, lowering each lastAcc by ageDcr and releasing those that reach 0.
// An emergency pass (ErrMem set) visits every entry and subtracts 249.
void garbage();
