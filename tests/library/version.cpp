// The header's version against the library's: a program tells which library it runs with.
#include <poly.h>

#include <cstdio>
#include <cstring>

int main() {
  std::printf("headers %s, library %s\n", POLY_VERSION_STRING, polyVersionText());
  bool same =
      polyVersion() == POLY_VERSION &&
      POLY_VERSION == POLY_VERSION_MAJOR * 10000 + POLY_VERSION_MINOR * 100 + POLY_VERSION_PATCH &&
      std::strcmp(polyVersionText(), POLY_VERSION_STRING) == 0;
  return same ? 0 : 1;
}
