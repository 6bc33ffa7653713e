// The kernel's own bookkeeping: Thread records and the ready and waiting lists, reached directly.
#pragma once

#include <cstdint>

#include "classes/dllist_internal.h"
#include "core/poly.h"
#include "mtask/thread.h"
#include "platform/context.h"

// A Thread's instance variables: its InstVars, shared by the thread module
// and the scheduler's direct paths.
struct ThreadVars {
  std::int16_t stkIndx;   // the slot: index into the scheduler's tables
  std::uint8_t flags;     // threadUsed | threadBlocked | threadCurrent
  std::uint8_t priority;  // 0 most urgent .. 3; the index of its ready queue
  ctxType state;          // the slot's start point, or where the task left off
};

// Where each state keeps a Thread: ready, in the ready queue of its priority
// (taskSys); blocked, in one semaphore's waiting list; running or free, in
// no list.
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
  return pInstVarsAt<ThreadVars, 1>(t);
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
  int priority() const { return v ? v->priority : static_cast<int>(pVal(poly::GetP(h))); }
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
