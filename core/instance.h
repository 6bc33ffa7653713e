// Instances and parts: the construction context, creation, part searches, release.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <initializer_list>

#include "dispatch.h"
#include "object.h"

// The construction context (null outside any New routine):
//  curClass  the class whose New routine is running;
//  curChild  the curClass that routine found on entry: the class one level
//            up, whose parent list decides whether the new instance is a part;
//  curInst   the instance most recently made by makeInst; restored by every
//            New routine on return.
extern object curClass;
extern object curChild;
extern object curInst;

// Is h a live instance? The instance check without its access refresh and
// without ending the process: false for null, -1, numbers, class handles
// and the handle of a released instance, even when a later instance took
// its record's address. It does not count as a use, so a container of the
// program's own can hold handles as weak references and forget those whose
// instances the collector released.
inline bool pAlive(object h) { return pIsInstance(h); }

// The outermost instance that holds `inst` as a part (following child
// links), or `inst` itself when it stands alone.
inline object pOutermost(object inst) {
  while (object holder = pInstRec(inst)->child) inst = holder;
  return inst;
}

// Instances that running code holds only in C++ locals while it creates
// others: the instance a New routine is building, and the receiver of an
// operation that makes a replacement part. A creation may start emergency
// collection passes, which would otherwise release such an instance under
// the code that holds it; the collector leaves every held instance alone.
// Each hold is a link in a chain and one in its record's `held` count, which
// the collector reads with the rest of the header. The links live on the
// stack of routines that never switch tasks, so the chain is empty at every
// switch point.
struct pHoldLink {
  object inst;  // the stand-alone instance held, or null while none
  pHoldLink* prev;
};
extern pHoldLink* pHeldTop;

// A hold taken and given back: the count of inst's record. The links of a
// record released while held are moved off it first (instFree).
inline void pHoldOn(object inst) { ++pInstRec(inst)->held; }
inline void pHoldOff(const pHoldLink& link) {
  if (link.inst) --pInstRec(link.inst)->held;
}

// Is `inst` held by a running routine? (A handle comparison only.)
inline bool pIsHeld(object inst) {
  for (const pHoldLink* l = pHeldTop; l; l = l->prev)
    if (l->inst == inst) return true;
  return false;
}

// Holds the instance that stands for the whole of `x` (x itself, or the
// outermost instance that has x as a part) for the life of the scope.
class pHold {
 public:
  explicit pHold(object x);
  ~pHold() {
    pHoldOff(link_);
    pHeldTop = link_.prev;
  }
  pHold(const pHold&) = delete;
  pHold& operator=(const pHold&) = delete;

 private:
  pHoldLink link_;
};

// The protocol steps 1 and 5 of every New routine: on entry curChild takes
// curClass and curClass becomes `cls`; on exit curClass and curInst return.
// The instance that the routine's makeInst creates is held until then.
class pNewScope {
 public:
  explicit pNewScope(object cls)
      : keptClass_(curClass), keptInst_(curInst), link_{nullptr, pHeldTop} {
    curChild = curClass;
    curClass = cls;
    pHeldTop = &link_;
  }
  ~pNewScope() {
    curClass = keptClass_;
    curInst = keptInst_;
    pHoldOff(link_);
    pHeldTop = link_.prev;
  }
  pNewScope(const pNewScope&) = delete;
  pNewScope& operator=(const pNewScope&) = delete;

 private:
  object keptClass_;
  object keptInst_;
  pHoldLink link_;
};

// An empty construction context for the life of the scope, and the one it
// found back afterwards: for code that runs inside a New routine without
// being part of it (the Kill routines of what a creation's collector step
// releases), so that what it creates stands alone instead of landing in the
// instance under construction.
class pOutsideNew {
 public:
  pOutsideNew() : class_(curClass), child_(curChild), inst_(curInst) {
    curClass = curChild = curInst = nullptr;
  }
  ~pOutsideNew() {
    curClass = class_;
    curChild = child_;
    curInst = inst_;
  }
  pOutsideNew(const pOutsideNew&) = delete;
  pOutsideNew& operator=(const pOutsideNew&) = delete;

 private:
  object class_;
  object child_;
  object inst_;
};

// Creates an instance of className (one collector step first; an allocation
// failure goes through memErr and is retried), stores its handle through
// newInst and answers the address of its instance variables. Inside a New
// routine of a class that has className as parent i, the new instance becomes
// part i of curInst; otherwise it stands alone and is registered.
void* makeInst(object className, object* newInst);

// The way out of a New routine whose part could not be made (its parent's
// New answered null): releases the instance being built with the parts made
// so far, empties its slot in its holder when it is itself a part (so that
// the holder's New, which sees null in turn, releases the rest) and takes a
// stand-alone one out of the registry. Answers null, the New routine's
// answer. A half-built instance is never handed out.
object unmakeInst(object instance);

// instance itself when its class is aClass, else pOwnerPart's answer (dispatch.h): a direct
// part first, the last parent first, then one reached through the parts' own parts. An
// instance that is no live instance ends the process with "Bad object Instance", as a call
// on it would.
object getAinst(object aClass, object instance);

// Walks down a path of direct parts; a null class in the path ends it. Answers the last part
// reached, or null when a class is not a direct parent or its slot is still empty. An
// instance that is no live instance ends the process as getAinst's does.
object getApath(object instance, std::initializer_list<object> path);

// Puts newInst in the place of instance's part of newInst's class and kills
// the old part. Answers the instance that now stands for the whole: newInst
// when instance itself was replaced, else instance. Without such a part, or
// when its holder has no slot for it, nothing changes.
object makePart(object instance, object newInst);

// Default routine of Kill. With receiver -1 the instance is `next`. Releases
// an unregistered instance at once; hands a registered one to the collector
// (lastAcc 0). A part goes out of its holder's slot, which stays empty.
// Answers -1.
object killInst(object instance, object next);

namespace poly {
// Kill: ends `r` with its parts. The default, killInst, releases an unregistered instance at
// once and hands a registered one to the collector; it answers -1. A class with a Kill of its
// own says in its header what that answers.
object Kill(object r);
// Kill with receiver -1 and the instance: killInst on it, how a class's own Kill ends.
object Kill(object receiver, object instance);
}  // namespace poly

// Kills the instance's parts through Kill (an empty slot, left by
// unmakeInst, is skipped), empties the links that still hold it, spoils
// verify and releases the record. Touches neither the registry nor the
// class's own Kill routine.
void instFree(object instance);

#pragma GCC visibility pop
