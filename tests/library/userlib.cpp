// A user's own shared library with the archive libpoly.a inside: its code must be
// position-independent. The program that loads it calls userlibHello alone.
#include <poly.h>

extern "C" int userlibHello() {
  polyInit();
  object out = poly::New(StdStrm, stdout);
  makePerm(out);
  poly::Put(poly::New(String, "Hello from a user's shared library\n"), out);
  return 0;
}
