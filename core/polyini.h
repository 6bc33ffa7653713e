// Start-up: installs every class of the library in order, then drops the alias registry.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <initializer_list>

// Runs the class installers, parents before heirs, then rmvAlias. Called
// once, first thing in main; no operation may be called before it.
void polyInit();

// The same, with a program's own installers run after the library's and
// before rmvAlias, in the order given: a class built on the library's
// classes must be installed while their registrations are still at hand.
void polyInit(std::initializer_list<void (*)()> more);

#pragma GCC visibility pop
