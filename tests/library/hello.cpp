// A program built from the installed library with pkg-config's flags alone.
#include <poly.h>

#include <cstdio>

int main() {
  polyInit();
  object out = poly::New(StdStrm, stdout);
  makePerm(out);
  poly::Put(poly::New(String, "Hello from the installed library\n"), out);
  poly::Print(out, "%s has %d parents\n", pClassName(Pipe), int{pClassRec(Pipe)->numPar});
  return 0;
}
