// The library's version: the macros give the headers' one, polyVersion the library's that runs.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#if __cplusplus < 202002L
#error "poly needs C++20: compile with -std=c++20 (poly::poly in CMake sets it)"
#endif

// CMake's project version and poly.pc's are read from these three lines.
#define POLY_VERSION_MAJOR 0
#define POLY_VERSION_MINOR 2
#define POLY_VERSION_PATCH 0

// One number that orders versions: 0.2.0 is 200, 1.4.12 is 10412.
#define POLY_VERSION (POLY_VERSION_MAJOR * 10000 + POLY_VERSION_MINOR * 100 + POLY_VERSION_PATCH)

#define POLY_VERSION_STR2(x) #x
#define POLY_VERSION_STR(x) POLY_VERSION_STR2(x)
#define POLY_VERSION_STRING            \
  POLY_VERSION_STR(POLY_VERSION_MAJOR) \
  "." POLY_VERSION_STR(POLY_VERSION_MINOR) "." POLY_VERSION_STR(POLY_VERSION_PATCH)

// The version of the library the program runs with, as POLY_VERSION packs it
// and as text ("0.2.0"). A program linked to libpoly.so may meet a newer one
// than its headers: the same major version keeps the interface.
int polyVersion();
const char* polyVersionText();

#pragma GCC visibility pop
