// Class installers: the frame every installer runs in, and the type of a layer's installer list.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "core/classdef.h"
#include "core/object.h"
#include "core/ops.h"

// A class installer: run once at start-up, after the installers of the class's parents.
using pInstaller = void (*)();

// The frame of a class installer. Creates the record of class `cls` with its
// parents, in order, registers its own New, runs `own` (the class's own
// addPFunc and addPNull registrations), then copies in what the ancestors
// registered for themselves (rcsAlias) and names the class for
// polyDescribe. The own routines come first, so they win over inherited
// ones, and the inheritance copy cannot be left out.
template <class... A, class Own>
void pInstallClass(pClass<A...>& cls, const char* name, std::uint16_t cvSize, std::uint16_t ivSize,
                   std::initializer_list<object> parents,
                   object (*newRtn)(object, std::type_identity_t<A>...), Own own) {
  poly::New(pMinusOne, cvSize, ivSize, &cls.h, parents);
  addPNew(cls, newRtn);
  own();
  rcsAlias(cls, cls);
  pNameClass(cls, name);
}
