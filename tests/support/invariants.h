// Invariant checkers for test builds: the registry, the part trees, list rings and Threads.
#pragma once

#include <initializer_list>
#include <string>

#include "core/poly.h"

// Each checker answers an empty text when everything holds, else what broke
// first. They read through the instance check without refreshing ages, and
// reach links and Threads only through operations that leave ages alone.

// Every entry between tail and head names a live instance (passing the
// instance check) with an age in range (at most 1000, or 32767 for one made
// permanent since its last visit), stands alone unless makePart made it a
// part since (32767, or 0 or less once killed), appears once, and their
// count is numInst; and each one's part tree passes checkParts.
std::string checkRegistry();

// Every part of `inst`, at every depth, is a live instance of the matching
// parent class whose child leads back to the instance that holds it, and is
// not registered (its age is above 1000).
std::string checkParts(object inst);

// A DLList's ring (or a Sema4's or Pipe's waiting list): from the head,
// following forward links gets back to the head in numLinks steps, every
// link's forward neighbour names it as its backward one, and every link is
// a live instance.
std::string checkList(object list);

// Every Thread given stands in exactly one place for its state: a ready one
// in the ready queue of its priority and nowhere else, a blocked one in one
// of the waiting lists given and nowhere else, a sleeping one, one waiting
// for a descriptor (WaitFd), a running or free one in no list; and the
// kernel's records of descriptor waits hold (fdWaitsBroken). Each ready queue and each waiting list
// passes checkList. Null entries among the waiting lists are skipped.
std::string checkThreads(std::initializer_list<object> threads,
                         std::initializer_list<object> waitLists);

// A Queue itself (not an heir): both waiting rooms are live Sema4s whose
// count is 0 and whose lists pass checkList, it holds at most its capacity,
// tasks wait to receive only while it is empty and to send only while it is
// full, and its count of items held for WaitAny waiters is the number of
// slots that hold one of it. Its rooms are the waiting lists to give checkThreads
// (queueSenders, queueReceivers in mtask/queueobj_internal.h).
std::string checkQueue(object queue);
