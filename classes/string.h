// String: a zero-terminated text on an Array part.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "../core/poly.h"

// The class handle; New(String, const char* source) makes an instance, or answers null for a
// null text or one too long for a block.
extern pClass<const char*> String;

// What a String answers (besides Acc of its Array part: the first byte of the text):
//  Set(r, const char*)   replaces the text (new storage, positions back at 0); answers the
//                        receiver, or null (nothing changed) for a null text or one too long.
//  Add(r, const char*)   appends the text; answers the receiver, so calls chain; null as Set.
//  GetSz(r)              the length of its text, as a number.
//  Put(r, stream)        its text written with Puts on `stream`, never more than its storage
//                        (a zero written over ends the text there); answers -1 when written,
//                        null when Puts failed.
//  Get(r, stream)        reads a line of at most its length from `stream` into its storage, in
//                        place; answers -1, or null when Gets failed.

void String_Install();

#pragma GCC visibility pop
