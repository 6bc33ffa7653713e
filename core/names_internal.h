// The class list behind introspection: every class record, in order of creation.
#pragma once

#include "core/object.h"

// Called by newClass for each class it creates. Allocation failure: ExitMem.
void pNoteClass(object cls);
