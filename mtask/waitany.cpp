// WaitAny: one task waits in several semaphores' lists at once, through a stand-in in each.
#include "mtask/waitany.h"

#include <cstdio>
#include <cstdlib>

#include "classes/dllist_internal.h"
#include "core/collector.h"
#include "mtask/deadline_internal.h"
#include "mtask/kernel_internal.h"
#include "mtask/ownthread_internal.h"
#include "mtask/queueobj_internal.h"
#include "mtask/sema4_internal.h"
#include "mtask/sema4part_internal.h"
#include "mtask/slots.h"
#include "mtask/waitany_internal.h"

namespace {

// A slot's WaitAny in progress: a task waits in one place at a time. The
// record outlives any of the semaphores (a Kill ends the wait), so the woken
// task reads only this.
struct Pending {
  object thread;             // null while the slot waits in no WaitAny
  int n;                     // stand-ins in use
  object lists[waitAnyMax];  // the waiting list each stand-in stands in
  std::int16_t taken;        // the index served; -1 for none (yet)
  // The slot's stand-ins, made on its first WaitAny and kept: lone DLLinks,
  // permanent, free (a ring of one) while not in a list.
  object standIns[waitAnyMax];
};
Pending* pending = nullptr;  // entry k: slot k's; made by waitAnySlotsIni

object standIn(int slot, int k) {
  object& s = pending[slot].standIns[k];
  if (!s) {
    s = poly::New(DLLink, nullptr, nullptr);
    makePerm(s);
  }
  return s;
}

bool linked(object link) { return dlLinkVars(link)->flink != link; }

// The slot's stand-ins leave every list they still stand in.
void leaveAll(int slot) {
  Pending& p = pending[slot];
  for (int k = 0; k < p.n; ++k)
    if (linked(pending[slot].standIns[k])) dlUnLnkLink(p.lists[k], pending[slot].standIns[k]);
}

[[noreturn]] void strayStandIn() {
  std::fprintf(stderr, "WaitAny: stray stand-in\n");  // never: stand-ins stand only while pending
  std::fflush(stderr);
  std::abort();
}

// The slot and index of a stand-in.
int slotOf(object s, int* index) {
  for (int slot = 0; slot < taskSlotsIn; ++slot)
    for (int k = 0; k < pending[slot].n; ++k)
      if (pending[slot].standIns[k] == s) {
        *index = k;
        return slot;
      }
  strayStandIn();
}

// Whether the slot's task still waits. Its stand-ins stand only while it
// does; should one be found after all, every one of them leaves.
bool stillWaiting(int slot) {
  Pending& p = pending[slot];
  if (p.thread && (threadVars(p.thread)->flags & threadBlocked)) return true;
  leaveAll(slot);
  return false;
}

// Ends the wait of the slot's task, served by index `taken` or not (-1).
void finish(int slot, std::int16_t taken) {
  pending[slot].taken = taken;
  leaveAll(slot);
  sema4Ready(TaskRec(pending[slot].thread));
}

[[noreturn]] void refuse(const char* why) {
  std::fprintf(stderr, "WaitAny: %s\n", why);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

int waitAnySlotOf(object s) {
  int k = 0;
  return slotOf(s, &k);
}

void waitAnyServe(object s) {
  int k = 0;
  int slot = slotOf(s, &k);
  if (!stillWaiting(slot)) strayStandIn();
  finish(slot, static_cast<std::int16_t>(k));
}

void waitAnyCancel(object s) {
  int k = 0;
  int slot = slotOf(s, &k);
  if (stillWaiting(slot)) finish(slot, -1);
}

bool waitAnyWaiting(object thread) {
  ThreadVars* v = liveThreadVars(thread);
  return v && isTaskSlot(v->stkIndx) && pending[v->stkIndx].thread == thread &&
         (v->flags & threadBlocked);
}

int waitAnyStandIns(object thread, object* lists, object* links) {
  if (!waitAnyWaiting(thread)) return 0;
  int slot = threadVars(thread)->stkIndx;
  const Pending& p = pending[slot];
  for (int k = 0; k < p.n; ++k) {
    lists[k] = p.lists[k];
    links[k] = pending[slot].standIns[k];
  }
  return p.n;
}

namespace {

// A WaitAny entry: a Queue part, or else the Sema4 part (a refusal for anything else).
struct Entry {
  object queue;  // the Queue part, or null
  object sema;   // the Sema4 part, or null for a queue
};

// The index of the queue whose item is held for the caller already, when
// the list names it: that item is the one answered, nothing more is taken.
// -1 when it holds none. Holding one of a queue the list does not name, it
// may not take another (one holding record a task): refused.
int heldIndex(object task, const Entry* entries, int n) {
  ThreadVars* v = liveThreadVars(task);
  if (!v || !isTaskSlot(v->stkIndx) || !queueHolds(v->stkIndx)) return -1;
  bool anyQueue = false;
  for (int k = 0; k < n; ++k) {
    if (!entries[k].queue) continue;
    if (queueHeldBy(entries[k].queue, v->stkIndx)) return k;
    anyQueue = true;
  }
  if (anyQueue) refuse("an item it received of another Queue waits for its QueueReceive");
  return -1;
}

// The list the entry's stand-in stands in: a semaphore's waiting list, or a
// queue's receivers room, whose item will be held for the task.
object waitListOf(const Entry& e, int slot) {
  if (!e.queue) return sema4WaitList(e.sema);
  queueHoldRoom(slot, queueItemSize(e.queue));
  return sema4WaitList(queueReceivers(e.queue));
}

}  // namespace

std::int16_t WaitAny(object task, const object* list, int n, pFit<std::int32_t> fit) {
  std::int32_t ms = fit;
  if (!list) refuse("null list");
  if (n < 1 || n > waitAnyMax) refuse("n out of range");
  Entry entries[waitAnyMax];
  bool anyQueue = false;
  for (int k = 0; k < n; ++k) {  // every refusal before a change
    entries[k].queue = queuePartOf(list[k]);
    entries[k].sema = entries[k].queue ? nullptr : sema4PartOf(list[k]);
    anyQueue |= entries[k].queue != nullptr;
  }
  if (anyQueue)
    if (int k = heldIndex(task, entries, n); k >= 0) return static_cast<std::int16_t>(k);
  for (int k = 0; k < n; ++k) {
    const Entry& e = entries[k];
    if (e.sema ? sema4TryTake(e.sema, task) : queueTakeFor(e.queue, task))
      return static_cast<std::int16_t>(k);
  }
  if (ms == 0) return -1;
  ThreadVars* v = slotThread(task);
  kernelOwnThread(task, "WaitAny");
  int slot = v->stkIndx;
  Pending& p = pending[slot];
  for (int k = 0; k < n; ++k) p.lists[k] = waitListOf(entries[k], slot);  // rooms made first
  p.thread = task;
  p.n = n;
  p.taken = -1;
  for (int k = 0; k < n; ++k) dlAddLink(p.lists[k], standIn(slot, k));
  v->flags ^= threadBlocked;
  // The deadline has no list to leave: waitAnyTimedOut takes the stand-ins out.
  if (ms > 0) deadlineSet(v, task, deadlineAfter(ms), nullptr);
  Schedule(task);
  leaveAll(slot);  // none should stand by now; this is only for safety
  p.thread = nullptr;
  p.n = 0;
  return p.taken;
}

object waitAnyOwner(object s) {
  for (int slot = 0; slot < taskSlotsIn; ++slot)
    for (int k = 0; k < pending[slot].n; ++k)
      if (pending[slot].standIns[k] == s && waitAnyWaiting(pending[slot].thread))
        return pending[slot].thread;
  return nullptr;
}

void waitAnyTimedOut(object thread) {
  if (waitAnyWaiting(thread)) leaveAll(threadVars(thread)->stkIndx);
}

void waitAnySlotsIni() { pending = slotTable<Pending>(); }
