// The alias registry of start-up: each class's own registrations, for inheritance.
#pragma once

#include <cstdint>

#include "core/object.h"

// One registration a class made for itself with addPFunc.
struct aliasLst {
  pRcdType** pRoot;       // the operation's table variable
  std::int16_t* pNAlias;  // its count variable
  pType pRtn;             // the routine
  const void* sig;        // its signature tag
};

// The registrations of one class, in the order they were made.
struct classAli {
  object cls;
  std::int16_t numAlias;
  aliasLst* aliases;
};

// ORDER objCmp: sorted by cls. Null and 0 until the first addPFunc and again
// after rmvAlias.
extern classAli* aliRoot;
extern std::int16_t numClass;
