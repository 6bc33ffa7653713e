// Doubly linked list DLList: a circular list of records that carry a DLLink part.
#include "classes/dllist.h"

#include "classes/dllink.h"

pClass<> DLList;

namespace {

// The parents the installer gives the class: the instance variables follow
// that many part handles.
constexpr std::uint16_t numParents = 1;

struct InstVars {
  std::uint16_t numLinks;  // records in the ring; every emptiness test reads it
  object curView;          // link of the record Look, Next or Prev answered last
};

InstVars* vars(object self) { return pInstVarsAt<InstVars, numParents>(self); }

// The list's own link part heads the ring.
object headOf(object self) { return getAinst(DLLink, self); }

// A record's link is its DLLink part; a bare DLLink is its own link. A
// handle that names no live instance has no link part either.
object linkOf(object record) { return pIsInstance(record) ? getAinst(DLLink, record) : nullptr; }

// The outermost instance that holds a link: what the list hands out.
object recordOf(object link) { return pOutermost(link); }

struct Links {
  object f;
  object b;
};

Links read(object link) {
  Links l{};
  poly::Acc(link, &l.f, &l.b);
  return l;
}

// A link may join the ring headed by `head` only while it is free, a ring
// of one, and is not that head: linked a second time (into this ring or from
// another) it would leave both rings broken.
bool canJoin(object link, object head) {
  if (link == head) return false;
  Links l = read(link);
  return l.f == link && l.b == link;
}

object New(object instance) {
  pNewScope scope(DLList);
  makeInst(DLList, &instance);
  if (!poly::New(DLLink, nullptr, nullptr)) return unmakeInst(instance);  // the head, a ring of one
  return instance;
}

object Acc(object self) { return pNum(vars(self)->numLinks); }

// Each step re-reads a link another step may have changed: in an empty list
// the last (or next) link is the head itself.
object Add(object self, object record) {
  object current = linkOf(record);
  if (!current) return nullptr;
  object head = headOf(self);
  if (!canJoin(current, head)) return nullptr;
  Links h = read(head);
  poly::Set(current, head, h.b);
  poly::Set(head, h.f, current);
  poly::Set(h.b, current, read(h.b).b);
  ++vars(self)->numLinks;
  return pMinusOne;
}

object Ins(object self, object record) {
  object current = linkOf(record);
  if (!current) return nullptr;
  object head = headOf(self);
  if (!canJoin(current, head)) return nullptr;
  Links h = read(head);
  poly::Set(current, h.f, head);
  poly::Set(head, current, h.b);
  poly::Set(h.f, read(h.f).f, current);
  ++vars(self)->numLinks;
  return pMinusOne;
}

object Rmv(object self) {
  InstVars* iv = vars(self);
  if (iv->numLinks == 0) return nullptr;
  object head = headOf(self);
  object current = read(head).f;
  object next = read(current).f;
  object afterNext = read(next).f;
  poly::Set(current, current, current);
  poly::Set(next, afterNext, head);
  poly::Set(head, next, read(head).b);
  --iv->numLinks;
  return recordOf(current);
}

object UnLnk(object self, object record) {
  InstVars* iv = vars(self);
  if (iv->numLinks == 0) return nullptr;
  object current = linkOf(record);
  if (!current) return nullptr;
  Links c = read(current);
  poly::Set(c.f, read(c.f).f, c.b);
  poly::Set(c.b, c.f, read(c.b).b);
  poly::Set(current, current, current);
  --iv->numLinks;
  return pMinusOne;
}

object Look(object self) {
  InstVars* iv = vars(self);
  if (iv->numLinks == 0) return nullptr;
  iv->curView = read(headOf(self)).f;
  return recordOf(iv->curView);
}

// One step of a walk; at either end the view stays where it is.
object step(object self, bool forward) {
  InstVars* iv = vars(self);
  if (iv->numLinks == 0 || !iv->curView) return nullptr;
  Links v = read(iv->curView);
  object n = forward ? v.f : v.b;
  if (n == headOf(self)) return nullptr;
  iv->curView = n;
  return recordOf(n);
}

object Next(object self) { return step(self, true); }
object Prev(object self) { return step(self, false); }

// The records stay linked to the dead head: a list is emptied before it is killed.
object Kill(object instance) { return poly::Kill(pMinusOne, instance); }

}  // namespace

void DLList_Install() {
  pInstallClass(DLList, "DLList", 0, sizeof(InstVars), {DLLink}, New, [] {
    addPFunc(DLList, poly::opKill, Kill);
    addPFunc(DLList, poly::opAcc, Acc);
    addPFunc(DLList, poly::opAdd, Add);
    addPFunc(DLList, poly::opRmv, Rmv);
    addPFunc(DLList, poly::opNext, Next);
    addPFunc(DLList, poly::opPrev, Prev);
    addPFunc(DLList, poly::opLook, Look);
    addPFunc(DLList, poly::opUnLnk, UnLnk);
    addPFunc(DLList, poly::opIns, Ins);
  });
}
