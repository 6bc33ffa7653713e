// The kernel's own bookkeeping: Thread records and the ready and waiting lists, reached directly.
#pragma once

#include <cstdint>

#include "classes/dllist_internal.h"
#include "core/poly.h"
#include "mtask/mtask.h"
#include "mtask/thread.h"
#include "platform/context.h"

// A Thread's instance variables: its InstVars, shared by the thread module
// and the scheduler's direct paths.
struct ThreadVars {
  std::int16_t stkIndx;   // the slot: index into the scheduler's tables
  std::uint8_t flags;     // threadUsed | threadBlocked | threadCurrent
  std::uint8_t priority;  // 0 most urgent .. 3; SetP keeps any low 8 bits
  ctxType state;          // the slot's start point, or where the task left off
};
using ThreadParents = pParentList<DLLink>;
// The variables of a live Thread itself, past its one part.
inline ThreadVars* threadVars(object t) { return pInstVarsAt<ThreadVars, ThreadParents::count>(t); }

// The ready queue of a priority, clamped as InstTask clamps one: past the
// last queue, the last; below 0 (what an heir's own GetP may answer), the
// first. So no priority indexes memory outside taskSys.
constexpr std::uint8_t readyQueueOf(long priority) {
  if (priority < 0) return 0;
  return static_cast<std::uint8_t>(priority < taskPriorities - 1 ? priority : taskPriorities - 1);
}
static_assert(readyQueueOf(-1) == 0 && readyQueueOf(2) == 2 && readyQueueOf(9) == 3);

// Where each state keeps a Thread: ready, in the ready queue of its priority
// (taskSys); blocked, in one semaphore's waiting list (with a deadline too in
// a timed wait); asleep, blocked as well but in no list, with a deadline;
// running or free, in no list.
//
// The scheduler and the semaphores reach a Thread's record and the links of
// their lists directly rather than through Ready, Block, GetP, Add, Rmv and
// the rest. That gives the same results because nothing replaces the
// routines of Thread, DLList and DLLink (the first routine registered for a
// class stays), and their records are never registered with the collector,
// so the access refresh of a dispatch would change nothing. Only a live
// instance of Thread itself takes the direct path; any other handle (a bad
// one, null, an heir of Thread) goes through the operations as before, so
// that it meets the same checks and ends with the same text.

// The record of a live Thread, or null for every other handle. A Thread's
// one part (its link) comes before its variables.
inline ThreadVars* kernelThread(object t) {
  if (!pIsInstance(t) || pInstRec(t)->cls != Thread.h) return nullptr;
  return threadVars(t);
}

// The list steps of DLList's Add, Rmv and UnLnk, for a list that is a DLList
// itself (a ready queue, or a Sema4's DLList part) and a link whose record is
// known: the same ring and count, without the dispatched link reads.
namespace kernelList {

inline DLLinkVars* links(object link) { return dlLinkVars(link); }
inline DLListVars* vars(object list) { return dlListVars(list); }
inline object head(object list) { return dlHead(list); }

inline void add(object list, object link) {
  object h = head(list);
  object last = links(h)->blink;
  *links(link) = {h, last};
  links(h)->blink = link;
  links(last)->flink = link;  // the head itself when the list was empty
  ++vars(list)->numLinks;
}

// The first link, now a ring of one again; null when the list is empty.
inline object rmv(object list) {
  DLListVars* lv = vars(list);
  if (lv->numLinks == 0) return nullptr;
  object h = head(list);
  object first = links(h)->flink;
  object next = links(first)->flink;
  *links(first) = {first, first};
  links(next)->blink = h;
  links(h)->flink = next;
  --lv->numLinks;
  return first;
}

}  // namespace kernelList

// A task's handle with its record when it is a live Thread: each step is
// then done on the record, else by the operation the design names for it.
struct TaskRec {
  object h;
  ThreadVars* v;

  explicit TaskRec(object t) : h(t), v(kernelThread(t)) {}

  bool blocked() const { return v ? (v->flags & threadBlocked) != 0 : pVal(poly::IsBlk(h)) != 0; }
  // The index in taskSys of its ready queue.
  int queue() const { return readyQueueOf(v ? v->priority : pVal(poly::GetP(h))); }
  int slot() const { return v ? v->stkIndx : static_cast<int>(pVal(poly::GetEl(h))); }
  ctxType* state() const { return v ? &v->state : pPtr<ctxType>(poly::Acc(h)); }

  void flipCurrent() const {
    if (v) {
      v->flags ^= threadCurrent;
    } else {
      poly::Ready(h);
    }
  }
  void flipBlocked() const {
    if (v) {
      v->flags ^= threadBlocked;
    } else {
      poly::Block(h);
    }
  }

  // At the end of `list`, a DLList (a ready queue, a Sema4's DLList part).
  void queueIn(object list) const {
    if (v) {
      kernelList::add(list, pParts(h)[0]);  // a Thread's one part is its link
    } else {
      poly::Add(list, h);
    }
  }
};

// The record of the first link of `list`, now removed; null when it is empty.
inline object takeFirst(object list) {
  object link = kernelList::rmv(list);
  return link ? pOutermost(link) : nullptr;
}

namespace kernelList {

// DLList's UnLnk of a link known to stand in `list`.
inline void unlnk(object list, object link) {
  DLLinkVars* l = links(link);
  links(l->flink)->blink = l->blink;
  links(l->blink)->flink = l->flink;
  *l = {link, link};
  --vars(list)->numLinks;
}

}  // namespace kernelList

// The record of a slot's own Thread (the only Threads a task runs on); for
// any other handle the process ends with the text an operation on it would
// give: "Bad object Instance" for a dead one, "Bad Alias for polymorph
// function" for another class, "Bad object Instance" for a Thread of no slot.
ThreadVars* slotThread(object t);

// Ends the process with the error `why` reported on t.
[[noreturn]] void kernelRefuse(object t, pErrType why);

// Deadlines (deadline.cpp): a sleeping task, or a task in a timed wait, has
// one. A sleeper is blocked and stands in no list; a timed waiter is blocked
// and stands in the semaphore's waiting list.

// Deadlines set and not yet passed or dropped; the scheduler looks at the
// clock only while there are some.
extern int deadlineCount;

// The deadline ms milliseconds from now.
std::uint64_t deadlineAfter(std::int32_t ms);

// Sets the deadline of the slot Thread `thread` (record v), which must be
// blocked already: at `at` (clockNs) it is made ready, and taken out of
// `waitList` first when that is not null. Equal deadlines pass in the order
// they were set.
void deadlineSet(ThreadVars* v, object thread, std::uint64_t at, object waitList);

// The Thread got what it waited for (a Signal, or its semaphore's Kill): its
// deadline, if it has one, is forgotten.
void deadlineDrop(object thread);

// Whether the last timed wait of this slot Thread ran out; answers once.
bool deadlineRanOut(ThreadVars* v);

// Makes every Thread whose deadline is `now` or earlier ready, earliest
// first: the end of the ready queue of its priority, as a task that paused.
void deadlinesDue(std::uint64_t now);

// The earliest deadline set; only while deadlineCount is not 0.
std::uint64_t deadlineFirst();

// Whether a slot's Thread sleeps (a deadline without a waiting list).
bool deadlineSleeps(object thread);
