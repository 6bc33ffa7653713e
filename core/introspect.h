// Introspection: a description of the class tree and of every routine table (the names of the
// classes: classdef.h).
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include "classdef.h"
#include "object.h"

// Writes to `stream`, through Puts alone, one line per class in order of
// creation:
//   class Pipe: parents Sema4, Array; ivSize 16
// then, for each operation in catalogue order, the classes that answer it,
// in order of creation, and whose routine they run:
//   operation Acc:
//     Dyn: own
//     Pipe: from DLList through Sema4
//   operation GetEl:
//     Pipe: polyNull
//   operation ToChar: none
// "through" names the parts a call passes on its way to the owner's part.
// A class without a name shows as class#N, N its place in creation order.
// Reads the class records and the routine tables only, so it works after
// polyInit as well as during start-up.
void polyDescribe(object stream);

#pragma GCC visibility pop
