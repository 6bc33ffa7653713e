// Doubly linked list DLList: a circular list of records that carry a DLLink part.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "../core/poly.h"

// The class handle; New(DLList) makes an instance.
extern pClass<> DLList;

// What a DLList answers; a record is an instance with a DLLink part:
//  Acc(r)              the number of records, as a number.
//  Add(r, record)      appends the record at the end; answers -1, or null (both lists as they
//                      were) when the record has no DLLink part, its link may already stand in
//                      a ring (this list's or another's: both its links name other links), or
//                      it is a list (this one, another, or anything built on one, as a Sema4):
//                      a list's DLLink part is its head. A link that names itself both ways, or
//                      has a null link, or names itself on one side only, stands in no ring.
//  Ins(r, record)      pushes the record at the front; answers as Add.
//  Rmv(r)              takes the first record off; answers the whole record, or null when the
//                      list is empty.
//  UnLnk(r, record)    unlinks a record of this list; answers -1, or null (nothing changed)
//                      when the list is empty, the record has no DLLink part, its link stands
//                      in no ring (see Add), or it is a list. A record of another list is not
//                      detected: it is unlinked there, and this list counted down.
//  Look(r)             the first record, which becomes the view; null when the list is empty,
//                      which then keeps no view (Next and Prev answer null until a Look finds
//                      a record).
//  Next(r)             the record after the view, which becomes the view; null when the list
//                      is empty, there is no view yet (see Look), or the view is the last.
//  Prev(r)             the record before the view, as Next the other way.
//  Kill(r)             answers -1.

void DLList_Install();

#pragma GCC visibility pop
