// List link DLLink: the forward and backward links of a circular list.
#include "classes/dllink.h"

#include "classes/dllink_internal.h"

pClass<object, object> DLLink;

namespace {

using InstVars = DLLinkVars;

// A null neighbour means the new link itself: an unlinked link is a ring of one.
object New(object instance, object flink, object blink) {
  pNewScope scope(DLLink);
  auto* iv = static_cast<InstVars*>(makeInst(DLLink, &instance));
  iv->flink = flink ? flink : instance;
  iv->blink = blink ? blink : instance;
  return instance;
}

// Keeping the ring consistent is the list's work: no neighbour is touched.
object Set(object self, object flink, object blink) {
  auto* iv = pInstVarsAt<InstVars, DLLinkParents::count>(self);
  iv->flink = flink;
  iv->blink = blink;
  return self;
}

object Acc(object self, object* flink, object* blink) {
  if (!flink || !blink) return nullptr;
  auto* iv = pInstVarsAt<InstVars, DLLinkParents::count>(self);
  *flink = iv->flink;
  *blink = iv->blink;
  return self;
}

// Killed as the core kills any instance; the link stays in its ring.
object Kill(object instance) { return poly::Kill(pMinusOne, instance); }

}  // namespace

void DLLink_Install() {
  pInstallClass(DLLink, "DLLink", 0, sizeof(InstVars), DLLinkParents{}, New, [] {
    addPFunc(DLLink, poly::opKill, Kill);
    addPFunc(DLLink, poly::opSet, Set);
    addPFunc(DLLink, poly::opAcc, Acc);
  });
}
