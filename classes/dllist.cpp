// Doubly linked list DLList: a circular list of records that carry a DLLink part.
#include "classes/dllist.h"

#include "classes/dllink.h"
#include "classes/dllist_internal.h"

pClass<> DLList;

namespace {

using InstVars = DLListVars;

InstVars* vars(object self) { return pInstVarsAt<InstVars, DLListParents::count>(self); }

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

// May the link, whose links are l, stand in a ring of records? Only when
// both its links name other links: in a ring no link is null, and a link
// names itself on both sides (a ring of one, free) or on neither. A link
// made or Set with a null side, or with one side naming itself, is as free
// as a ring of one: Add and Ins overwrite both its links.
bool inRing(object link, Links l) { return l.f && l.b && l.f != link && l.b != link; }

// Is the link the head of a list (this one, another, or the list part of a
// Sema4 or a Pipe)? A head is its list's DLLink part.
bool isHead(object link) {
  object holder = pInstRec(link)->child;
  return holder && pInstRec(holder)->cls == DLList.h;
}

// A link may join a ring only while it stands in none and heads no list:
// linked a second time (into this ring or from another) it would leave both
// rings broken, and a head taken in as a record would stand in two rings, its
// own list's records landing in the other's.
bool canJoin(object link) { return !isHead(link) && !inRing(link, read(link)); }

object New(object instance) {
  pNewScope scope(DLList);
  makeInst(DLList, &instance);
  if (!poly::New(DLLink, nullptr, nullptr)) return unmakeInst(instance);  // the head, a ring of one
  return instance;
}

object Acc(object self) { return pNum(vars(self)->numLinks); }

// Add, Rmv and UnLnk have in-place twins (dllist_internal.h: dlAddLink,
// dlRmvRecord, dlUnLnkLink) that the kernel's queues use: a change to the
// ring steps here is made there too. Each step re-reads a link another step
// may have changed: in an empty list the last (or next) link is the head
// itself.
object Add(object self, object record) {
  object current = linkOf(record);
  if (!current || !canJoin(current)) return nullptr;
  object head = headOf(self);
  Links h = read(head);
  poly::Set(current, head, h.b);
  poly::Set(head, h.f, current);
  poly::Set(h.b, current, read(h.b).b);
  ++vars(self)->numLinks;
  return pMinusOne;
}

object Ins(object self, object record) {
  object current = linkOf(record);
  if (!current || !canJoin(current)) return nullptr;
  object head = headOf(self);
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
  // Only a record standing in a ring leaves it: a free link would only
  // count the list down (and one with a null link would send Set to null),
  // and a head unlinked would leave its records in a ring without it.
  if (!current || isHead(current)) return nullptr;
  Links c = read(current);
  if (!inRing(current, c)) return nullptr;
  poly::Set(c.f, read(c.f).f, c.b);
  poly::Set(c.b, c.f, read(c.b).b);
  poly::Set(current, current, current);
  --iv->numLinks;
  return pMinusOne;
}

// An empty list keeps no view: the record viewed before may have been taken
// off and killed since, and Next or Prev after a later Add would read it.
object Look(object self) {
  InstVars* iv = vars(self);
  if (iv->numLinks == 0) {
    iv->curView = nullptr;
    return nullptr;
  }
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
  pInstallClass(DLList, "DLList", 0, sizeof(InstVars), DLListParents{}, New, [] {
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
