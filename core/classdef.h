// Classes and method registration: class records and their names, routine tables, inheritance.
#pragma once

#include "core/object.h"

// Creates a class record (the New routine for receiver -1). `parents` is a
// null-terminated list of parent handles, copied in order; the record's
// address goes to *clsVar. Answers the receiver. Allocation failure: ExitMem.
object newClass(object receiver, std::uint16_t cvSize, std::uint16_t ivSize, object* clsVar,
                const object* parents);

// Adds {cls, owner, newMorph} to a table unless cls has a record there
// already: the first routine registered for a class stays.
void addPRcd(object cls, object owner, pRcdType** pRoot, std::int16_t* NAlias, pType newMorph,
             const void* sig);

// Registers a routine of the class itself: addPRcd with owner = cls, and the
// registration is kept in the alias registry so that heirs can copy it.
void addPFunc(object cls, pRcdType** pRoot, std::int16_t* NAlias, pType newMorph, const void* sig);

// Enters into the tables, for `cls`, the own routines of every ancestor of
// `parent`, depth-first and parents in order. Installers call it with the new
// class in both places, after their own registrations.
void rcsAlias(object parent, object cls);

// Releases the alias registry; no class can be installed afterwards.
void rmvAlias();

// Gives a class its name for polyDescribe; the text is copied. A later call
// for the same class replaces the name. polyInit names the library's classes;
// a program names its own in their installers.
void pNameClass(object cls, const char* name);

// The name given to a class, or null when it has none (or is no class).
const char* pClassName(object cls);
