// The class list: every class record, in order of creation, with the name it was given.
#pragma once

#include <cstddef>

#include "core/object.h"

struct classEntry {
  object cls;
  char* name;  // a copy owned by the list, or null
};

// Kept by classdef (newClass adds each class, pNameClass names it), read by
// introspection and by the fatal text's second line (names.cpp). Grows with every class and, like
// the class records, lives until the end.
extern classEntry* classList;
extern int numClasses;

// The place of cls in the list, or -1.
int pClassIndex(object cls);

// A class's name as every text of the core writes it: its own, else
// class#N, N its place in creation order, else class@ADDRESS. Answers the
// name or buf.
const char* pClassLabel(object cls, char (&buf)[32]);

// The receiver of a fatal text's second line, written into `out`: "the class
// NAME" for a class record, "an instance of NAME" for a live instance (looked
// for only when mayRead); false, with nothing written, for any other handle.
// newClass hands it to the error layer (pFailNamesWith) with the first class.
bool pNameReceiver(object h, bool mayRead, char* out, std::size_t size);
