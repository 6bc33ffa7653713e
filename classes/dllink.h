// List link DLLink: the forward and backward links of a circular list.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "../core/poly.h"

// The class handle; New(DLLink, object flink, object blink) makes an instance.
extern pClass<object, object> DLLink;

// What a DLLink answers:
//  Set(r, flink, blink)    stores both links as given, null included; no neighbour changes.
//                          Answers the receiver.
//  Acc(r, &flink, &blink)  stores its two links through the pointers; answers the receiver,
//                          or null when either pointer is null.
//  Kill(r)                 answers -1.

void DLLink_Install();

#pragma GCC visibility pop
