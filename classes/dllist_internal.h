// The record of DLList and its in-place ring steps: the twins of Add, Rmv and UnLnk for the kernel.
#pragma once

#include <cstdint>

#include "classes/dllink.h"
#include "classes/dllink_internal.h"
#include "core/install.h"
#include "core/instance.h"
#include "core/object.h"

// DLList's instance variables; the list's own DLLink part, its only part,
// heads the ring.
struct DLListVars {
  std::uint16_t numLinks;  // records in the ring; every emptiness test reads it
  object curView;          // link of the record Look, Next or Prev answered last
};

// DLList has one parent (DLLink, its head), so its variables and its head lie
// at fixed places: the in-place steps need not read the class record.
using DLListParents = pParentList<DLLink>;
inline DLListVars* dlListVars(object list) {
  return pInstVarsAt<DLListVars, DLListParents::count>(list);
}
inline object dlHead(object list) { return pParts(list)[0]; }

// In-place twins of DLList's Add, Rmv and UnLnk (dllist.cpp), for callers
// that already know what those routines check: the list is a DLList itself
// (not an heir, whose variables lie elsewhere), and the link is the DLLink
// part of a live record. They make the same ring and count as the routines,
// on the records, without the dispatched Acc and Set of every link (nothing
// replaces DLLink's Acc and Set, and links are never the collector's, so a
// dispatch would change nothing more). The kernel's ready queues and
// waiting lists step through these.

// Add of a free link (a ring of one, heading no list): it becomes the last.
inline void dlAddLink(object list, object link) {
  object head = dlHead(list);
  object last = dlLinkVars(head)->blink;
  *dlLinkVars(link) = {head, last};
  dlLinkVars(head)->blink = link;
  dlLinkVars(last)->flink = link;  // the head itself when the list was empty
  ++dlListVars(list)->numLinks;
}

// Rmv's ring step: the first link, now a ring of one again; null when the
// list is empty.
inline object dlRmvLink(object list) {
  DLListVars* lv = dlListVars(list);
  if (lv->numLinks == 0) return nullptr;
  object head = dlHead(list);
  object first = dlLinkVars(head)->flink;
  object next = dlLinkVars(first)->flink;
  *dlLinkVars(first) = {first, first};
  dlLinkVars(next)->blink = head;
  dlLinkVars(head)->flink = next;
  --lv->numLinks;
  return first;
}

// Rmv itself: the whole record of the first link, taken off; null when the
// list is empty.
inline object dlRmvRecord(object list) {
  object link = dlRmvLink(list);
  return link ? pOutermost(link) : nullptr;
}

// UnLnk of a link known to stand in this list's ring.
inline void dlUnLnkLink(object list, object link) {
  DLLinkVars* l = dlLinkVars(link);
  dlLinkVars(l->flink)->blink = l->blink;
  dlLinkVars(l->blink)->flink = l->flink;
  *l = {link, link};
  --dlListVars(list)->numLinks;
}
