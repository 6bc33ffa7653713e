// Thread: the kernel's record of one task slot: slot number, state bits, priority, saved context.
#include "mtask/thread.h"

#include "classes/dllink.h"
#include "mtask/mtask.h"
#include "mtask/thread_internal.h"

pClass<std::int16_t> Thread;

namespace {

using InstVars = ThreadVars;

InstVars* vars(object self) { return pInstVars<InstVars>(self); }

object New(object instance, std::int16_t stkIndx) {
  pNewScope scope(Thread);
  auto* iv = static_cast<InstVars*>(makeInst(Thread, &instance));
  if (!poly::New(DLLink, nullptr, nullptr)) return unmakeInst(instance);  // the links, unlinked
  iv->stkIndx = stkIndx;
  iv->priority = 3;
  return instance;
}

// The running task ending itself frees its slot and hands the processor on;
// its context and stack are abandoned. Any other Thread is left as it is.
// Kill's dispatch never hands on a part: inherited, this runs on the whole
// instance of an heir, whose bits are those of its Thread part. That part
// itself is killed only as its holder is released (or makePart replaces
// it), and goes with it.
object Kill(object self) {
  if (pInstRec(self)->child) {
    killInst(self, nullptr);
    return nullptr;
  }
  InstVars* iv = vars(getAinst(Thread, self));
  if (iv->flags & threadCurrent) {
    iv->flags = 0;
    Schedule(nullptr);
  }
  return nullptr;
}

object Acc(object self) { return pObj(&vars(self)->state); }

object flip(object self, int bit) {
  vars(self)->flags ^= bit;
  return self;
}

object Ready(object self) { return flip(self, threadCurrent); }
object Block(object self) { return flip(self, threadBlocked); }

object Used(object self) {
  vars(self)->flags |= threadUsed;
  return self;
}

object InUse(object self) { return pNum(vars(self)->flags & threadUsed); }
object IsBlk(object self) { return pNum(vars(self)->flags & threadBlocked); }
object IsCur(object self) { return pNum(vars(self)->flags & threadCurrent); }

object SetP(object self, std::int16_t priority) {
  vars(self)->priority = static_cast<std::uint8_t>(priority);
  return self;
}

object GetP(object self) { return pNum(vars(self)->priority); }

// The operation's element argument means nothing to a Thread: it has one slot.
object GetEl(object self) { return pNum(vars(self)->stkIndx); }

}  // namespace

void Thread_Install() {
  pInstallClass(Thread, "Thread", 0, sizeof(InstVars), ThreadParents{}, New, [] {
    addPFunc(Thread, poly::opKill, Kill);
    addPFunc(Thread, poly::opAcc, Acc);
    addPFunc(Thread, poly::opReady, Ready);
    addPFunc(Thread, poly::opBlock, Block);
    addPFunc(Thread, poly::opUsed, Used);
    addPFunc(Thread, poly::opInUse, InUse);
    addPFunc(Thread, poly::opIsBlk, IsBlk);
    addPFunc(Thread, poly::opIsCur, IsCur);
    addPFunc(Thread, poly::opSetP, SetP);
    addPFunc(Thread, poly::opGetP, GetP);
    addPFunc(Thread, poly::opGetEl, GetEl);
    addPFunc(Thread, poly::opPause, Schedule);
  });
}
