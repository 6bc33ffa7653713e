// Class installers: the frame every installer runs in, and the type of a layer's installer list.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "classdef.h"
#include "object.h"
#include "ops.h"

// A class installer: run once at start-up, after the installers of the class's parents.
using pInstaller = void (*)();

// A class's parents, in order, as a type: the one place a class module
// names them. Its installer hands the list to pInstallClass, and its
// routines skip that many part handles to reach their instance variables
// (an instance holds one part per parent, then the variables), so the two
// cannot disagree:
//
//   using Parents = pParentList<Dyn>;
//   InstVars* vars(object self) { return pInstVarsAt<InstVars, Parents::count>(self); }
//   ... pInstallClass(Array, "Array", 0, sizeof(InstVars), Parents{}, New, ...);
//
// The handles are read when the installer runs, after the parents' own.
template <auto&... Parents>
struct pParentList {
  static constexpr std::uint16_t count = sizeof...(Parents);
};

// The frame of a class installer. Creates the record of class `cls` with its
// parents, in order, registers its own New, runs `own` (the class's own
// addPFunc and addPNull registrations), then copies in what the ancestors
// registered for themselves (rcsAlias) and names the class for
// polyDescribe. The own routines come first, so they win over inherited
// ones, and the inheritance copy cannot be left out.
//
// A parent not installed yet (its handle still null) would end the record's
// parent list early, and the instances would lay out fewer parts than the
// class's routines skip: the installer ends the process with "Bad object
// Class" before it makes anything.
template <class... A, class Own>
void pInstallClass(pClass<A...>& cls, const char* name, std::uint16_t cvSize, std::uint16_t ivSize,
                   std::initializer_list<object> parents,
                   object (*newRtn)(object, std::type_identity_t<A>...), Own own) {
  for (object p : parents)
    if (!p) poly::pNewFailed(p);
  poly::New(pMinusOne, cvSize, ivSize, &cls.h, parents);
  addPNew(cls, newRtn);
  own();
  rcsAlias(cls, cls);
  pNameClass(cls, name);
}

// The same with the parents of a pParentList.
template <class... A, auto&... Parents, class Own>
void pInstallClass(pClass<A...>& cls, const char* name, std::uint16_t cvSize, std::uint16_t ivSize,
                   pParentList<Parents...>, object (*newRtn)(object, std::type_identity_t<A>...),
                   Own own) {
  pInstallClass(cls, name, cvSize, ivSize, {static_cast<object>(Parents)...}, newRtn, own);
}

#pragma GCC visibility pop
