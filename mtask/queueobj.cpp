// Queue: a ring of fixed-size items (its Dyn part) with two waiting rooms, one per direction.
#include "mtask/queueobj.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "classes/dynobj.h"
#include "classes/dynobj_internal.h"
#include "core/collector.h"
#include "mtask/deadline_internal.h"
#include "mtask/kernel_internal.h"
#include "mtask/ownthread_internal.h"
#include "mtask/queueobj_internal.h"
#include "mtask/sema4_internal.h"
#include "mtask/sema4obj.h"
#include "mtask/slots.h"
#include "mtask/waitany_internal.h"

pClass<std::uint16_t, std::uint16_t> Queue;

namespace {

// The rooms are Sema4s whose count stays 0, used for their waiting lists: a
// task that must wait blocks in one as in Sema4's Wait (with TimedWait when
// it has a deadline), so that its deadline and the room's Kill find it
// there, and the task that serves it copies the item itself and then wakes
// it as Signal does. So an item never waits for the task it is meant for,
// and the order items are taken in is the order the tasks came in, whatever
// order the woken tasks then run in.
struct InstVars {
  object self;             // this Queue part: its Dyn part holds the ring (see ring)
  object senders;          // Sema4: tasks waiting for room, only while the ring is full
  object receivers;        // Sema4: tasks waiting for an item, only while the ring is empty
  std::uint16_t capacity;  // items
  std::uint16_t itemSize;  // bytes
  std::uint16_t head;      // the index of the first item
  std::uint16_t count;     // the items in the ring
  // Items received for WaitAny waiters and not yet collected by their
  // QueueReceive (outside the ring, in the slots' Held records). Next to
  // count: an empty ring with none held is read as one word (emptyAndNoneHeld).
  std::uint16_t held;
};
static_assert(offsetof(InstVars, held) == offsetof(InstVars, count) + sizeof(std::uint16_t));

using Parents = pParentList<Dyn>;

InstVars* vars(object self) { return pInstVarsAt<InstVars, Parents::count>(self); }

// The ring, capacity x itemSize bytes: the Dyn part's block as it is now. A
// Queue masks ReSz, but the part itself can be sent one, which puts a new
// Dyn in its slot and releases the old; a copy of the first block's address
// would then name freed memory. A part that no longer holds the whole ring
// ends the process, as any structure found broken does.
[[gnu::always_inline]] inline std::byte* ring(const InstVars* iv) {
  DynVars* d = dynExact(pParts(iv->self)[0]);
  if (!d || d->sz < std::size_t{iv->capacity} * iv->itemSize) [[unlikely]]
    pFatal("Fatal internal dataBase error");
  return reinterpret_cast<std::byte*>(dynBytes(d));
}

// What a waiting task leaves for the one that serves it, per slot: a task
// waits in one place at a time. The record is the only thing a woken task
// reads, since the queue may be gone by then (its Kill wakes its waiters).
struct Waiter {
  const void* item;  // a sender's item, copied into the ring by the receiver that makes room
  void* buffer;      // a receiver's buffer, filled by the sender that serves it
  bool served;       // the item went through: set just before the server wakes the waiter
};
Waiter* waiters = nullptr;  // entry k: slot k's; made by queueSlotsIni

// An item WaitAny received for a slot's task, kept until that task's next
// QueueReceive on the queue. A task holds one at a time (WaitAny refuses a
// second queue while one is held). The bytes are a permanent Dyn of the
// slot's, grown when a queue's items are larger, and kept for the next.
struct Held {
  InstVars* queue;     // whose item is held; null for none
  object store;        // the Dyn, or null until first needed
  std::byte* bytes;    // its bytes
  std::uint16_t room;  // its size
};
Held* helds = nullptr;  // entry k: slot k's; made by queueSlotsIni

// The first task waiting in a room, or null. Only the queue's own calls put
// links there, each the link part of a slot's Thread, which stands alone:
// its holder is the Thread.
object firstWaiter(object room) {
  return sema4Waits(room) ? pInstRec(sema4FirstLink(room))->child : nullptr;
}

// A slot's Thread as Sema4's steps take it, with its record `v`, read
// already: the steps then work on the record alone.
TaskRec slotTask(object thread, ThreadVars* v) {
  TaskRec t(thread);
  t.v = v;
  return t;
}

// The record of a waiting task: a slot's own Thread, which switchingTask
// passed before it waited.
Waiter& waiterOf(object thread) { return waiters[threadVars(thread)->stkIndx]; }

// One item's bytes. Items of a word or less (a number, a handle) are the
// common case: their copy is a move or two, not a call.
void copyItem(void* to, const void* from, std::uint16_t n) {
  switch (n) {
    case 1:
      std::memcpy(to, from, 1);
      break;
    case 2:
      std::memcpy(to, from, 2);
      break;
    case 4:
      std::memcpy(to, from, 4);
      break;
    case 8:
      std::memcpy(to, from, 8);
      break;
    default:
      std::memcpy(to, from, n);
  }
}

// In line: a call here costs each send more than the copy.
[[gnu::always_inline]] inline void put(InstVars* iv, const void* item) {
  unsigned at = (iv->head + iv->count) % iv->capacity;
  copyItem(ring(iv) + std::size_t{at} * iv->itemSize, item, iv->itemSize);
  ++iv->count;
}

[[gnu::always_inline]] inline void take(InstVars* iv, void* buffer) {
  copyItem(buffer, ring(iv) + std::size_t{iv->head} * iv->itemSize, iv->itemSize);
  iv->head = static_cast<std::uint16_t>((iv->head + 1) % iv->capacity);
  --iv->count;
}

object New(object instance, std::uint16_t capacity, std::uint16_t itemSize) {
  std::uint32_t bytes = std::uint32_t{capacity} * itemSize;  // two 16-bit factors: no wrap
  if (bytes == 0 || bytes > dynMaxSize) return nullptr;
  pNewScope scope(Queue);
  auto* iv = static_cast<InstVars*>(makeInst(Queue, &instance));
  if (!poly::New(Dyn, static_cast<std::uint16_t>(bytes))) return unmakeInst(instance);
  // Sema4 is no parent of Queue: the rooms stand alone, and live until the queue's Kill.
  iv->senders = poly::New(Sema4, 0);
  iv->receivers = poly::New(Sema4, 0);
  iv->self = instance;
  iv->capacity = capacity;
  iv->itemSize = itemSize;
  return instance;
}

// Items held for tasks are lost with their queue: no record names it after.
void dropHelds(InstVars* iv) {
  for (int slot = 0; iv->held && slot < taskSlotsIn; ++slot)
    if (helds[slot].queue == iv) {
      helds[slot].queue = nullptr;
      --iv->held;
    }
}

object GetSz(object self) { return pNum(vars(self)->count); }
object Query(object self) { return pNum(vars(self)->count != 0); }
object GetNel(object self) { return pNum(vars(self)->capacity); }
object GetESz(object self) { return pNum(vars(self)->itemSize); }

object Acc(object self) {
  InstVars* iv = vars(self);
  return pNum(pVal(poly::Acc(iv->senders)) + pVal(poly::Acc(iv->receivers)));
}

// Kill's dispatch never hands on a part: inherited, this runs on the whole
// instance of an heir. That one is released with all its parts, and the
// release runs this Kill again on its Queue part, whose rooms it kills.
object Kill(object self) {
  if (pInstRec(self)->cls == Queue.h) {
    dropHelds(vars(self));
    // Each room makes its waiters ready; nobody served them, so they answer 0.
    poly::Kill(vars(self)->senders);
    poly::Kill(vars(self)->receivers);
  }
  poly::Kill(pMinusOne, self);
  return self;
}

[[noreturn]] void refuse(const char* who, const char* why) {
  std::fprintf(stderr, "%s: %s\n", who, why);
  std::fflush(stderr);
  std::abort();
}

// What queueVars refuses, or an heir's Queue part.
[[gnu::cold, gnu::noinline]] InstVars* queueVarsOther(object queue, const void* data,
                                                      const char* who, const char* noData) {
  pCheckInst(queue);  // null, a number, a released queue: "Bad object Instance"
  object self = getAinst(Queue, queue);
  if (!self) kernelRefuse(queue, pErrBADALIAS);
  if (!data) refuse(who, noData);
  return vars(self);
}

// The Queue part of `queue`, checked as a dispatch would check it, and the
// item or buffer, which must not be null.
InstVars* queueVars(object queue, const void* data, const char* who, const char* noData) {
  if (pIsInstance(queue) && pInstRec(queue)->cls == Queue.h && data) [[likely]]
    return vars(queue);
  return queueVarsOther(queue, data, who, noData);
}

// What switchingTask does not pass at once; it answers only with a record.
[[gnu::cold, gnu::noinline, gnu::returns_nonnull]] ThreadVars* switchingOther(object task,
                                                                              const char* who) {
  ThreadVars* v = slotThread(task);
  kernelOwnThread(task, who);
  return v;
}

// The caller of a call that is about to switch: a slot's own Thread, the
// running one (null, say, would leave the caller behind for good). The
// Thread the scheduler marked current passes at once; anything else meets
// the checks of the kernel's other switch points.
ThreadVars* switchingTask(object task, const char* who) {
  ThreadVars* v = liveThreadVars(task);
  if (v && (v->flags & threadCurrent) && isTaskSlot(v->stkIndx)) [[likely]]
    return v;
  return switchingOther(task, who);
}

// Waits in `room` as `mine` until served, for at most ms milliseconds
// (ms > 0) or for as long as it takes (ms < 0). Answers 1 when served.
// Without a deadline, the steps of Sema4's Wait on a count of 0
// (sema4Block), less the checks the caller has made. It and wakeFirst are
// kept in line: each frame between a queue's caller and the switch is one
// more return that goes astray after the switch (the processor predicts
// returns to the other task's frames), and that cost a hop more than its
// instructions.
[[gnu::always_inline]] inline std::int16_t waitIn(object room, object task, std::int32_t ms,
                                                  Waiter mine, const char* who) {
  ThreadVars* v = switchingTask(task, who);
  Waiter& w = waiters[v->stkIndx];
  w = mine;
  if (ms > 0) {
    TimedWait(room, task, ms);
  } else {
    sema4Block(room, slotTask(task, v));
  }
  // Woken by the server, by the deadline or by the queue's Kill: the record says which.
  return w.served ? 1 : 0;
}

// Wakes the room's first waiter, `first`, and yields: Sema4's Signal with a
// task waiting (sema4WakeFirst), less the checks the caller has made. A
// waiter with a deadline goes through Signal itself, which drops the
// deadline too.
[[gnu::always_inline]] inline void wakeFirst(object room, object first, object task) {
  if (deadlineCount) {
    poly::Signal(room, task);
    return;
  }
  sema4WakeFirst(room, slotTask(first, threadVars(first)), task);
}

// An empty ring and no item held for anyone: a receiver has nothing to
// take, and nothing of its own to collect. One load and compare, as the
// empty test alone was.
bool emptyAndNoneHeld(const InstVars* iv) {
  std::uint32_t both;
  std::memcpy(&both, &iv->count, sizeof both);
  return both == 0;
}

// A sender found a WaitAny waiter's stand-in first among the receivers: the
// item goes into that task's Held record, and it is served as Signal serves
// a stand-in (its other stand-ins leave their lists) before the yield.
[[gnu::cold, gnu::noinline]] std::int16_t sendToStandIn(InstVars* iv, object task,
                                                        const void* item) {
  switchingTask(task, "QueueSend");
  object standIn = sema4FirstLink(iv->receivers);
  Held& h = helds[waitAnySlotOf(standIn)];
  copyItem(h.bytes, item, iv->itemSize);  // room made by WaitAny before it waited
  h.queue = iv;
  ++iv->held;
  dlRmvLink(sema4WaitList(iv->receivers));
  waitAnyServe(standIn);
  traceSignal(true);
  Schedule(task);
  return 1;
}

// The first item into `buffer`, while the ring holds one; a waiting
// sender's item then takes the place made, and the caller yields to it.
[[gnu::always_inline]] inline void takeFirst(InstVars* iv, object task, void* buffer,
                                             const char* who) {
  // A task waits to send only while the ring is full: its item takes the place made.
  object sender = firstWaiter(iv->senders);
  if (sender) switchingTask(task, who);  // before anything changes
  take(iv, buffer);
  if (sender) {
    Waiter& w = waiterOf(sender);
    put(iv, w.item);
    w.served = true;
    wakeFirst(iv->senders, sender, task);
  }
}

// The caller's own Held record when it holds an item of `iv`, else null:
// only a slot's Thread, the running one, collects what was received for it.
Held* heldFor(const InstVars* iv, object task) {
  ThreadVars* v = liveThreadVars(task);
  if (!v || !(v->flags & threadCurrent) || !isTaskSlot(v->stkIndx)) return nullptr;
  Held& h = helds[v->stkIndx];
  return h.queue == iv ? &h : nullptr;
}

// QueueReceive while some task holds an item of the queue: the caller's own
// comes first, at once; anyone else receives as usual.
[[gnu::cold, gnu::noinline]] std::int16_t receiveWithHeld(InstVars* iv, object task, void* buffer,
                                                          std::int32_t ms) {
  if (Held* h = heldFor(iv, task)) {
    copyItem(buffer, h->bytes, iv->itemSize);
    h->queue = nullptr;
    --iv->held;
    return 1;
  }
  if (iv->count == 0) {
    if (ms == 0) return 0;
    return waitIn(iv->receivers, task, ms, {nullptr, buffer, false}, "QueueReceive");
  }
  takeFirst(iv, task, buffer, "QueueReceive");
  return 1;
}

}  // namespace

std::int16_t QueueSend(object queue, object task, const void* item, pFit<std::int32_t> fit) {
  std::int32_t ms = fit;
  InstVars* iv = queueVars(queue, item, "QueueSend", "null item");
  // A task waits to receive only while the ring is empty: the item goes to it directly.
  if (sema4Waits(iv->receivers)) {
    // A Thread's link is its part; a WaitAny stand-in stands alone.
    object receiver = pInstRec(sema4FirstLink(iv->receivers))->child;
    if (!receiver) [[unlikely]]
      return sendToStandIn(iv, task, item);
    switchingTask(task, "QueueSend");
    Waiter& w = waiterOf(receiver);
    copyItem(w.buffer, item, iv->itemSize);
    w.served = true;
    wakeFirst(iv->receivers, receiver, task);
    return 1;
  }
  if (iv->count < iv->capacity) {
    put(iv, item);
    return 1;
  }
  if (ms == 0) return 0;
  return waitIn(iv->senders, task, ms, {item, nullptr, false}, "QueueSend");
}

std::int16_t QueueReceive(object queue, object task, void* buffer, pFit<std::int32_t> fit) {
  std::int32_t ms = fit;
  InstVars* iv = queueVars(queue, buffer, "QueueReceive", "null buffer");
  if (emptyAndNoneHeld(iv)) {
    if (ms == 0) return 0;
    return waitIn(iv->receivers, task, ms, {nullptr, buffer, false}, "QueueReceive");
  }
  if (iv->held) [[unlikely]]
    return receiveWithHeld(iv, task, buffer, ms);
  takeFirst(iv, task, buffer, "QueueReceive");
  return 1;
}

object queueSenders(object queue) { return vars(queue)->senders; }
object queueReceivers(object queue) { return vars(queue)->receivers; }

void Queue_Install() {
  pInstallClass(Queue, "Queue", 0, sizeof(InstVars), Parents{}, New, [] {
    addPFunc(Queue, poly::opKill, Kill);
    addPFunc(Queue, poly::opGetSz, GetSz);
    addPFunc(Queue, poly::opQuery, Query);
    addPFunc(Queue, poly::opGetNel, GetNel);
    addPFunc(Queue, poly::opGetESz, GetESz);
    addPFunc(Queue, poly::opAcc, Acc);
    // The ring's size and place are fixed: Dyn's ReSz would move it.
    addPNull(Queue, poly::opReSz);
  });
}

object queuePartOf(object entry) { return pIsInstance(entry) ? getAinst(Queue, entry) : nullptr; }

std::uint16_t queueItemSize(object part) { return vars(part)->itemSize; }

bool queueHeldBy(object part, int slot) { return helds[slot].queue == vars(part); }

bool queueHolds(int slot) { return helds[slot].queue != nullptr; }

void queueHoldRoom(int slot, std::uint16_t itemSize) {
  Held& h = helds[slot];
  if (h.room >= itemSize) return;
  object store = poly::New(Dyn, itemSize);
  if (!store) {
    std::fprintf(stderr, "WaitAny: no memory to hold a Queue's item\n");
    std::fflush(stderr);
    std::abort();
  }
  makePerm(store);
  if (h.store) poly::Kill(h.store);
  h.store = store;
  h.bytes = pPtr<std::byte>(poly::Acc(store));
  h.room = itemSize;
}

bool queueTakeFor(object part, object task) {
  InstVars* iv = vars(part);
  if (iv->count == 0) return false;
  ThreadVars* v = switchingOther(task, "WaitAny");  // an item is held only for a slot's task
  queueHoldRoom(v->stkIndx, iv->itemSize);
  Held& h = helds[v->stkIndx];
  h.queue = iv;  // before a waiting sender's yield, after which the queue may be gone
  ++iv->held;
  takeFirst(iv, task, h.bytes, "WaitAny");
  return true;
}

int queueHeldCount(object queue) { return vars(queue)->held; }

int queueHeldSlots(object queue) {
  int n = 0;
  for (int slot = 0; slot < taskSlotsIn; ++slot) n += helds[slot].queue == vars(queue);
  return n;
}

void queueSlotFresh(int slot) {
  Held& h = helds[slot];
  if (!h.queue) return;
  --h.queue->held;
  h.queue = nullptr;
}

void queueSlotsIni() {
  waiters = slotTable<Waiter>();
  helds = slotTable<Held>();
}
