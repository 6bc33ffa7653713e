// Small test-only classes for the core: a two-parent class whose first parent has a parent.
#pragma once

#include "core/poly.h"

// The tree, parents in order:  Top(Mid, Other);  Mid(Base);  Base, Other, Lone: none.
// Own routines, each of which notes its receiver in `seen` and answers a tag:
//   Base:  GetSz -> 1, Stat -> 11, GetPos -> 12
//   Mid:   Query -> 2, GetPos masked with polyNull
//   Other: Acc -> 3, Stat -> 31, Look -> 32
//   Top:   GetNel -> 4
//   Lone:  Kill (its own), GetSz -> 5
extern pClass<int> Base;
extern pClass<int> Mid;
extern pClass<int> Other;
extern pClass<int> Top;
extern pClass<> Lone;

extern object seen;  // the receiver the last test routine ran on

// Every test class's instance variables: a tag set by New.
struct TestVars {
  int tag;
};

// Installs the five classes, parents first; safe to call more than once.
void installTestClasses();
