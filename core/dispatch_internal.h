// Inside of the dispatch: where the polyNull list lies, for the debugger's descriptor.
#pragma once

#include "core/object.h"

// The polyNull instantiations noted so far (pNoteNull): numNulls entries of
// `nulls`, which pIsNull compares a routine with.
struct pNullsDebugPart {
  const pType* nulls;
  const int* numNulls;
};
extern const pNullsDebugPart pNullsDebug;
