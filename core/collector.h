// Instance registry, permanence, the incremental collector and the emergency collection.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "object.h"

// Registers a new stand-alone instance (called by makeInst): lastAcc
// pAccFresh and an entry in the ring; an instance of a class with a Kill
// routine gets pAccUnlisted and no entry. A full ring waits for room
// passes, which never take an instance used since the step before the
// latest; when nothing else can go, the process ends with "Memory
// Allocation Error Timeout".
void addInst(object instance);

// Makes an instance permanent: pAccPermanent (or pAccUnlisted for a class
// with a Kill routine). A remaining registry entry is dropped at its next
// visit.
void makePerm(object instance);

// One collector pass: visits numInst >> shftVal entries (at least one) from
// the tail, lowering each lastAcc by ageDcr and releasing those that reach 0.
// An emergency pass (ErrMem set) visits every entry and subtracts 249.
void garbage();

// Default routine of Err. For pErrOUTOFMEM (the heap's exhaustion) it runs
// emergency collection passes until one released an instance (or, called
// with the registry ring full, until the ring has room), resets pErrNum and
// answers null so that
// the caller retries; after 32769 fruitless passes it calls ExitMem.
// Every other error goes to pErrAbort: its text on standard error, with no
// line end, and the end of the process.
object memErr(object instance);

#pragma GCC visibility pop
