// Pipe: a byte buffer with a lock and a reading and a writing stream.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "../core/poly.h"

// The class handle; New(Pipe, std::uint16_t size) makes an instance, or answers null when the
// buffer is refused (a size past the largest block, dynMaxSize).
extern pClass<std::uint16_t> Pipe;

// What a Pipe answers: Acc, Query, Wait, Signal and Kill as a Sema4 (sema4obj.h), and of its
// Array part:
//  GetRd(r), GetWr(r)    its reading and its writing Stream, the same one on every call.
//  GetSz(r), GetNel(r)   the bytes of storage, the number of elements.
//  GetPos(r)             the next byte's position, -1 at or past the end.
//  SetPos(r, pos)        1, or null outside the storage.
//  ReSz, GetEl, PutEl    masked: they do nothing and answer the receiver, in every form
//                        (GetEl without an element too).

void Pipe_Install();

#pragma GCC visibility pop
