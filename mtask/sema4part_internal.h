// A Sema4 part found and a free unit taken without a switch, for WaitAny.
#pragma once

#include "core/poly.h"

// The Sema4 part of `sema` (a Sema4 or an heir, a Pipe's lock), checked as a
// dispatch of Wait would check it: the process ends with the dispatch's text
// for anything else.
object sema4PartOf(object sema);

// Takes a unit of `part` as Wait would when one is free, without a switch;
// false, and nothing changed, when none is.
bool sema4TryTake(object part, object task);
