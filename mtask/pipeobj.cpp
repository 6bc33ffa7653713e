// Pipe: a byte buffer (its Array part) with a lock (its Sema4 part) and two streams over it.
#include "mtask/pipeobj.h"

#include "classes/arryobj.h"
#include "classes/stream.h"
#include "mtask/sema4obj.h"

pClass<std::uint16_t> Pipe;

namespace {

struct InstVars {
  object readhnd;   // Stream "r" over the pipe: permanent, killed with the pipe
  object writehnd;  // Stream "w" over the pipe: likewise
};

InstVars* vars(object self) { return pInstVars<InstVars>(self); }

object New(object instance, std::uint16_t size) {
  pNewScope scope(Pipe);
  auto* iv = static_cast<InstVars*>(makeInst(Pipe, &instance));
  // The lock, free; the buffer, zero bytes, position 0 (refused past a block's size).
  if (!poly::New(Sema4, 1) || !poly::New(Array, size, 1)) return unmakeInst(instance);
  // Stream is no parent of Pipe: these stand alone and are kept permanent.
  iv->readhnd = poly::New(Stream, instance, "r");
  makePerm(iv->readhnd);
  iv->writehnd = poly::New(Stream, instance, "w");
  makePerm(iv->writehnd);
  return instance;
}

object GetRd(object self) { return vars(self)->readhnd; }
object GetWr(object self) { return vars(self)->writehnd; }

// Kill's dispatch never hands on a part: inherited, this runs on the whole
// instance of an heir, whose own variables are not a pipe's. That one is
// released with all its parts, and the release runs this Kill again on its
// Pipe part, which kills the streams there, once.
object Kill(object self) {
  if (pInstRec(self)->cls == Pipe.h) {
    poly::Kill(vars(self)->readhnd);
    poly::Kill(vars(self)->writehnd);
  }
  // Freeing the Sema4 part runs its Kill, which readies every waiter.
  poly::Kill(pMinusOne, self);
  return self;
}

}  // namespace

void Pipe_Install() {
  pInstallClass(Pipe, "Pipe", 0, sizeof(InstVars), {Sema4, Array}, New, [] {
    addPFunc(Pipe, poly::opKill, Kill);
    addPFunc(Pipe, poly::opGetRd, GetRd);
    addPFunc(Pipe, poly::opGetWr, GetWr);
    // Mask the element access and resizing the Array part would lend the pipe.
    addPNull(Pipe, poly::opGetEl);
    addPNull(Pipe, poly::opPutEl);
    addPNull(Pipe, poly::opReSz);
  });
}
