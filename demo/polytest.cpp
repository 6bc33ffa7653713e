// The demonstration program: start-up, the greeting and the wait for a key.
#include <cstdio>

#include "classes/stdstrm.h"
#include "classes/string.h"
#include "core/polyini.h"
#include "platform/keywait.h"

// Process-wide: the console stream, and the text the tasks keep at hand.
object STDOUT = nullptr;
object t = nullptr;

int main() {
  polyInit();
  STDOUT = poly::New(StdStrm, stdout);
  makePerm(STDOUT);
  poly::Put(poly::New(String, "\n\nHello World!"), STDOUT);
  t = poly::New(String, "\nStill Here !!!!");
  makePerm(t);
  poly::Put(poly::New(String, "\n\n HIT ANY KEY TO CONTINUE  \n"), STDOUT);
  keyWait();
}
