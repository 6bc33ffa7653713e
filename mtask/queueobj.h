// Queue: fixed-size items passed between tasks in first-in first-out order, with timed waits.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>

#include "../core/poly.h"

// The class handle; New(Queue, std::uint16_t capacity, std::uint16_t itemSize) makes a queue
// that holds up to `capacity` items of `itemSize` bytes each. It answers null, making nothing,
// for a capacity or an item size of 0, or when capacity x itemSize bytes are past the largest
// block (dynMaxSize, classes/dynobj.h).
extern pClass<std::uint16_t, std::uint16_t> Queue;

// What a Queue answers:
//  GetSz(r)    the number of items it holds.
//  Query(r)    1 when an item waits to be received (a QueueReceive would not wait), else 0.
//  GetNel(r)   its capacity in items.
//  GetESz(r)   the bytes of one item.
//  Acc(r)      the number of tasks waiting on it, to send or to receive.
//  ReSz        masked: it does nothing and answers the receiver; the storage keeps its size.
//  Kill(r)     makes every waiting task ready, each answered 0, and answers the dead receiver.
//              On anything built on a Queue the same, for its Queue part.

void Queue_Install();

// The two routines are in the style of TimedWait (sema4obj.h): `task` is the caller's own
// Thread, and `ms` says how long it may wait: 0 not at all, a negative number as long as it
// takes, else at most ms milliseconds of the steady clock. Each answers 1 when the item went
// through and 0 when the time ran out first or the queue was killed while the task waited; a
// task whose wait ended so is no longer among the waiters, and the queue is as if it had never
// waited. Waiting tasks are served in the order they began to wait.
//
// Serving a waiting task makes the caller yield, as Signal does (a switch point): the
// scheduler chooses among the other ready tasks, the one served among them, even when it is
// less urgent than the caller. A send that finds room and nobody waiting to receive, or a
// receive that finds an item and no sender waiting, does not switch.
//
// Refusals end the process: a null or released queue with "Bad object Instance", anything
// that has no Queue part with "Bad Alias for polymorph function", a null item or buffer with
// "QueueSend: null item" or "QueueReceive: null buffer" and a line end. Where the call would
// wait or serve a waiting task, `task` must be the running task's own Thread: another live
// Thread ends it with "QueueSend: not the running task's Thread" (QueueReceive the same) and
// a line end, any other handle with the text TimedWait gives it. main, before the hand-over,
// may fill or empty a queue with a null task and ms 0.

// Copies itemSize bytes from `item` to the end of the queue, waiting for room while it is
// full. A task waiting to receive gets the item at once, in its own buffer.
std::int16_t QueueSend(object queue, object task, const void* item, pFit<std::int32_t> ms);

// Takes the first item into `buffer` (itemSize bytes), waiting for one while the queue is
// empty. The longest-waiting sender's item then takes the place made.
std::int16_t QueueReceive(object queue, object task, void* buffer, pFit<std::int32_t> ms);

#pragma GCC visibility pop
