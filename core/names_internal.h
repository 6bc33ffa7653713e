// The class list: every class record, in order of creation, with the name it was given.
#pragma once

#include "core/object.h"

struct classEntry {
  object cls;
  char* name;  // a copy owned by the list, or null
};

// Kept by classdef (newClass adds each class, pNameClass names it), read by
// introspection. Grows with every class and, like the class records, lives
// until the end.
extern classEntry* classList;
extern int numClasses;

// The place of cls in the list, or -1.
int pClassIndex(object cls);
