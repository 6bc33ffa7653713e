// Instances and parts: creation under the construction context, part searches, release.
#include "core/instance.h"

#include "core/collector.h"
#include "core/collector_internal.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/optables.h"
#include "platform/heap.h"

object curClass = nullptr;
object curChild = nullptr;
object curInst = nullptr;
pHoldLink* pHeldTop = nullptr;

namespace {

// The slot of className in cls's parent list, first match; -1 when absent.
int parentIndex(object cls, object className) {
  int n = pClassRec(cls)->numPar;
  for (int i = 0; i < n; ++i)
    if (pParents(cls)[i] == className) return i;
  return -1;
}

// Out of line, so that the nested creations of Kill routines keep their
// frames as small as the heap's answer alone makes them.
[[gnu::noinline]] void waitForMemory(object className) {
  pErrNum = pErrOUTOFMEM;
  pFailNoteOp("New", className);
  memErr(className);
}

void* allocInstance(object className, std::size_t size) {
  for (;;) {
    if (void* block = heapZalloc(size)) [[likely]]
      return block;
    waitForMemory(className);
  }
}

// Kill of a part with no slot to empty (see leaveHolder): one that its
// holder's release kills, or one that makePart has put another in place of.
object killPart(object part);

}  // namespace

pHold::pHold(object x) : link_{pOutermost(x), pHeldTop} {
  pHoldOn(link_.inst);
  pHeldTop = &link_;
}

void* makeInst(object className, object* newInst) {
  if (pStressCollect) [[unlikely]] {
    pCollector.ErrMem = 1;
    garbage();
  }
  garbage();
  const clsType* c = pClassRec(className);
  std::uint16_t numPar = c->numPar;  // read once: the stores below may alias it
  std::size_t size = sizeof(instType) + numPar * sizeof(object) + c->ivSize;
  // The block's use count names the generation: a handle kept from an
  // earlier record at this address fails the instance check.
  void* block = allocInstance(className, size);
  object inst = pInstHandle(block, heapUses(block));
  instType* rec = pInstRec(inst);
  rec->cls = className;
  rec->child = curInst;
  rec->verify = pVerifyFor(inst);
  rec->lastAcc = pAccUnlisted;  // held is 0: the block comes zeroed
  *newInst = inst;
  // The New routine that called us builds this instance: hold it until that
  // routine's scope ends (its parts come under it through their child links).
  if (pHeldTop && !pHeldTop->inst) {
    pHeldTop->inst = inst;
    rec->held = 1;
  }
  int slot = curChild ? parentIndex(curChild, className) : -1;
  // A slot already filled keeps its part: a further instance of that parent
  // class made inside the New (a helper, a replacement for makePart) stands
  // alone rather than push the part out, which nothing would then release.
  // So does a parent's instance made before the New's own makeInst: curInst
  // is then no instance of curChild (null, or one further out) and has no
  // such slot; the part stays missing, which a call reports.
  if (slot >= 0 && curInst && pInstRec(curInst)->cls == curChild && !pParts(curInst)[slot]) {
    pParts(curInst)[slot] = inst;
  } else {
    rec->child = nullptr;
    pAddFresh(inst, className);
  }
  curInst = inst;
  return pParts(inst) + numPar;  // the instance variables
}

object unmakeInst(object instance) {
  instType* rec = pInstRec(instance);
  if (object holder = rec->child) {
    object* parts = pParts(holder);
    for (int i = pClassRec(pInstRec(holder)->cls)->numPar - 1; i >= 0; --i)
      if (parts[i] == instance) parts[i] = nullptr;
  } else if (rec->lastAcc <= pAccFresh || rec->lastAcc == pAccPermanent) {
    dropInst(instance);  // registered: released here, not by the collector
  }
  instFree(instance);
  return nullptr;
}

// Both are called with handles a program holds, a released one among them:
// the record is read only after the handle proves live, as a call would.
object getAinst(object aClass, object instance) {
  if (!pIsInstance(instance)) [[unlikely]]
    pBadInstance(instance, pNoTable);
  return pInstRec(instance)->cls == aClass ? instance : pOwnerPart(instance, aClass);
}

object getApath(object instance, std::initializer_list<object> path) {
  if (!pIsInstance(instance)) [[unlikely]]
    pBadInstance(instance, pNoTable);
  for (object cls : path) {
    if (!cls) break;
    int i = parentIndex(pInstRec(instance)->cls, cls);
    if (i < 0) return nullptr;
    instance = pParts(instance)[i];
    if (!instance) return nullptr;  // a slot its holder's New has not filled yet
  }
  return instance;
}

object makePart(object instance, object newInst) {
  pCheckInst(instance);
  pCheckInst(newInst);
  object found = getAinst(pInstRec(newInst)->cls, instance);
  if (!found) return instance;
  object holder = pInstRec(found)->child;
  if (!holder) {
    // The receiver itself is replaced: newInst now stands for the whole.
    pInstRec(newInst)->child = nullptr;
    killInst(instance, nullptr);
    return newInst;
  }
  int n = pClassRec(pInstRec(holder)->cls)->numPar;
  for (int i = 0; i < n; ++i) {
    if (pParts(holder)[i] != found) continue;
    pParts(holder)[i] = newInst;
    pInstRec(newInst)->child = holder;
    makePerm(newInst);
    killPart(found);  // out of its slot already
    break;
  }
  // A holder without a slot for the part replaces nothing: newInst stays
  // stand-alone, its child link untouched.
  return instance;
}

namespace {

// The holds of an instance that goes while code still holds it (a New
// routine that gives up on its instance, an operation whose receiver is
// released for good) move to a record of no instance, whose count their
// scopes' ends lower instead of one in a block the heap may have handed on.
// Their links stay taken, as they were: a creation later in such a New
// routine is not held in the released instance's place.
instType releasedHolds = {};

// The links are told by the record they name: every link to an earlier
// record at the same address moved on at that record's release. (Taking
// the record, not the handle, keeps instFree's frame, which every nested
// release stacks, as small as it was.)
[[gnu::noinline]] void dropHolds(instType* rec) {
  object sink = pInstHandle(&releasedHolds, 0);
  for (pHoldLink* l = pHeldTop; l; l = l->prev) {
    if (!l->inst || pInstRec(l->inst) != rec) continue;
    l->inst = sink;
    pHoldOn(sink);
  }
  rec->held = 0;
}

// killInst past its instance check: what the Kill dispatch, which has just
// checked and refreshed the same instance, leaves to do.
object killChecked(object instance) {
  instType* rec = pInstRec(instance);
  if (rec->lastAcc > pAccFresh && rec->lastAcc != pAccPermanent)
    instFree(instance);
  else
    rec->lastAcc = 0;  // registered: the collector releases it at its next visit
  return pMinusOne;
}

// A part killed on its own, not by its holder's release, leaves its slot
// empty: the holder would otherwise hand the released record to the
// routines it inherited, and its own release would kill the part again and
// end the process with "Bad object Instance". With the slot empty, a call
// that needs the part ends with "Fatal internal dataBase error" instead,
// and the holder's release passes the slot over.
// A holder already released (a permanent part outlives it until the
// collector's visit) has no slot to empty.
[[gnu::noinline]] void leaveHolder(object part, object holder) {
  if (!pIsInstance(holder)) return;
  object* parts = pParts(holder);
  for (int i = pClassRec(pInstRec(holder)->cls)->numPar - 1; i >= 0; --i)
    if (parts[i] == part) parts[i] = nullptr;
}

// killChecked for a Kill of the program's (or a class's Kill routine), which
// may name a part.
object killAlone(object instance) {
  if (object holder = pInstRec(instance)->child) [[unlikely]]
    leaveHolder(instance, holder);
  return killChecked(instance);
}

// Kill in full: `Alone` for a Kill of the program's, which may name a part
// still in its slot; without it for killPart.
template <bool Alone>
[[gnu::always_inline]] inline object killAny(object r) {
  // An instance of a class without a Kill routine: what the default,
  // killInst, does past the check and refresh that DpLookUp makes, the
  // answer kept in the class record. (The parts released with an instance
  // come this way; a class with a Kill routine is searched once more below.)
  if (pIsInstance(r)) [[likely]] {
    instType* rec = pInstRec(r);
    if (!pHasKill(rec->cls)) [[likely]] {
      if (rec->lastAcc < pAccFresh) rec->lastAcc = pAccFresh;
      return Alone ? killAlone(r) : killChecked(r);
    }
  }
  pType f = DpLookUp(pKillPR, pKillNA, pErase(killInst), r);
  if (f != pErase(killInst)) return reinterpret_cast<object (*)(object)>(f)(r);
  // DpLookUp checked and refreshed r, unless r is -1, which killInst refuses.
  if (r == pMinusOne) return killInst(r, nullptr);
  return Alone ? killAlone(r) : killChecked(r);
}

[[gnu::noinline]] object killPart(object part) { return killAny<false>(part); }

}  // namespace

object killInst(object instance, object next) {
  if (instance == pMinusOne) instance = next;
  pCheckInst(instance);
  return killAlone(instance);
}

namespace poly {

object Kill(object r) { return killAny<true>(r); }

object Kill(object receiver, object instance) {
  pType f = DpLookUp(pKillPR, pKillNA, pErase(killInst), receiver);
  if (f == pErase(killInst)) return killInst(receiver, instance);
  return reinterpret_cast<object (*)(object)>(f)(receiver);
}

}  // namespace poly

void instFree(object instance) {
  instType* rec = pInstRec(instance);
  int n = pClassRec(rec->cls)->numPar;
  object* parts = pParts(instance);
  for (int i = 0; i < n; ++i)
    if (object part = parts[i]) killPart(part);
  if (rec->held) [[unlikely]]
    dropHolds(rec);
  // A live record's word is pVerifyFor(instance): flipping it in place gives
  // pReleasedVerify(instance) without keeping the handle across the loop.
  rec->verify = static_cast<std::uint16_t>(rec->verify ^ pReleasedFlip);
  heapFree(rec);
}
