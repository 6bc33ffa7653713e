// Queue's waiting rooms, for the invariant checkers of the tests, and its steps for WaitAny.
#pragma once

#include "core/poly.h"

// The Sema4 whose list holds the tasks waiting to send on the queue (a
// Queue itself, not an heir), and the one of those waiting to receive. Their
// counts stay 0: they serve only as waiting lists with deadlines.
object queueSenders(object queue);
object queueReceivers(object queue);

// The Queue part of a WaitAny entry (a Queue or an heir), or null for
// anything else, a number or a dead handle.
object queuePartOf(object entry);

// The bytes of one item of the Queue part `part`.
std::uint16_t queueItemSize(object part);

// Whether slot `slot`'s task holds an item of `part` received by WaitAny,
// and whether it holds one of any queue.
bool queueHeldBy(object part, int slot);
bool queueHolds(int slot);

// Makes the slot's holding room at least itemSize bytes, before its task
// waits: the sender that serves it cannot fail for want of room.
void queueHoldRoom(int slot, std::uint16_t itemSize);

// WaitAny's take at once: when the ring of `part` holds an item, it is
// received for `task` (the running task's own slot Thread, else the process
// ends as a switch point's check ends it) and held for its next
// QueueReceive; a waiting sender's item takes the place made, and the
// caller yields to it. False, and nothing changed, for an empty ring.
bool queueTakeFor(object part, object task);

// For the invariant checkers: the queue's count of items held for tasks,
// and the slots whose records hold one of it.
int queueHeldCount(object queue);
int queueHeldSlots(object queue);

// A task starts afresh in `slot`: what was held for the one before is lost.
void queueSlotFresh(int slot);
