// Classes and method registration: class records and their names, routine tables, inheritance.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdint>

#include "object.h"

// How many classes a program can have. A routine table holds at most one
// record per class and counts its records in 16 bits, and so does the alias
// registry: a program of more classes (the library's eleven included) could
// not be served. The class past the limit is refused when it is created,
// before anything of it is made: the process ends with pTooManyClasses on
// standard error, as it does when registration runs out of memory. It does
// not answer a null class instead: installers run unchecked at start-up, and
// a class without a record would end the program later, at its first New,
// with a text ("Bad object Class") that names no cause.
inline constexpr std::int16_t pMaxRecords = INT16_MAX;
inline constexpr const char* pTooManyClasses = "Too many classes: 32767 at most";
// A class's own registrations are counted in 16 bits as well; past them
// addPFunc ends the process with this text.
inline constexpr const char* pTooManyRoutines = "Too many routines of one class: 32767 at most";

// Creates a class record (the New routine for receiver -1). `parents` is a
// null-terminated list of parent handles, copied in order; the record's
// address goes to *clsVar. Answers the receiver. Allocation failure: ExitMem;
// a class past pMaxRecords: pTooManyClasses.
object newClass(object receiver, std::uint16_t cvSize, std::uint16_t ivSize, object* clsVar,
                const object* parents);

// Adds {cls, owner, newMorph} to a table unless cls has a record there
// already: the first routine registered for a class stays. The record goes in
// at its place in objCmp order, so the table is sorted after every call; the
// table must be one that addPRcd built from an empty one (it keeps room ahead
// that only it knows of). A table full at pMaxRecords ends the process with
// pTooManyClasses (newClass refuses such a class first).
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

#pragma GCC visibility pop
