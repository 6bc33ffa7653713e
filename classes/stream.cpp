// Stream: mode checks, text-mode translation and indicators over any character I/O object.
#include "classes/stream.h"

#include <cstdio>
#include <cstring>

#include "classes/arryobj.h"

pClass<object, const char*> Stream;

namespace {

// The bits of flags. The indicators are the ones Stat shows (stream.h);
// the mode keeps two bits that no mode text sets.
constexpr std::uint16_t fRead = 0x0001;
constexpr std::uint16_t fWrite = 0x0002;
constexpr std::uint16_t fSpare = 0x000C;
constexpr std::uint16_t fErr = streamErrBit;
constexpr std::uint16_t fEnd = streamEndBit;
constexpr std::uint16_t fRaw = 0x0040;
constexpr std::uint16_t fIn = 0x0080;
constexpr std::uint16_t fOut = 0x0100;
constexpr std::uint16_t fMode = fRead | fWrite | fSpare | fRaw;
// What blocks a write (an indicator or reading under way) and a read.
constexpr std::uint16_t noWrite = fErr | fEnd | fIn;
constexpr std::uint16_t noRead = fErr | fEnd | fOut;
// What SetPos and ClrErr keep: the mode bits, and for SetPos away from 0
// also the error indicator.
constexpr std::uint16_t keepOnClear = fMode;
constexpr std::uint16_t keepOnSeek = fMode | fErr;
static_assert(keepOnClear == 0x4F && keepOnSeek == 0x5F);

// One formatting buffer for every stream.
struct ClsVars {
  char fbuf[512];
};

using Parents = pParentList<>;

// buffer, bsize and curPos are kept for an attached buffer; nothing attaches one.
struct InstVars {
  object ioObj;  // not owned; a bulk transfer narrows it to the part that owns Putc or Getc
  byte* buffer;
  byte hold;  // pushed back by UnGet; 0 is none
  std::int16_t bsize;
  std::int16_t curPos;
  std::uint16_t flags;
};

using PutcRtn = object (*)(object, int);
using GetcRtn = object (*)(object);

InstVars* vars(object self) { return pInstVarsAt<InstVars, Parents::count>(self); }
bool text(const InstVars* iv) { return !(iv->flags & fRaw); }
bool canWrite(const InstVars* iv) { return (iv->flags & fWrite) && !(iv->flags & noWrite); }
bool canRead(const InstVars* iv) { return (iv->flags & fRead) && !(iv->flags & noRead); }

object refuse(InstVars* iv, object failure) {
  iv->flags |= fErr;
  return failure;
}

// The I/O object's routine for a bulk transfer, and whether it is the
// Array's own (which then moves the bytes itself).
template <class Rtn>
struct Routine {
  Rtn rtn;
  bool array;
};

// The I/O object's own routine for a bulk transfer; its rtn is null when
// the object has none that takes these arguments (a masked one is none
// either; the Array's own, which `array` names, is never masked).
template <class Rtn, class Sig>
Routine<Rtn> morph(const pRcdType* PR, std::int16_t NA, InstVars* iv, bool (*array)(pType)) {
  const pRcdType* e = morphFind(PR, NA, &iv->ioObj);
  if (!e || e->sig != &pSigTag<Sig>) return {nullptr, false};
  if (array(e->pRtn)) return {reinterpret_cast<Rtn>(e->pRtn), true};
  if (pIsNull(e->pRtn)) return {nullptr, false};
  return {reinterpret_cast<Rtn>(e->pRtn), false};
}
Routine<PutcRtn> putcOf(InstVars* iv) {
  return morph<PutcRtn, object(object, int)>(pPutcPR, pPutcNA, iv, arrayOwnsPutc);
}
Routine<GetcRtn> getcOf(InstVars* iv) {
  return morph<GetcRtn, object(object)>(pGetcPR, pGetcNA, iv, arrayOwnsGetc);
}

object New(object instance, object ioObj, const char* mode) {
  pNewScope scope(Stream);
  auto* iv = static_cast<InstVars*>(makeInst(Stream, &instance));
  iv->ioObj = ioObj;
  iv->flags = fRaw;
  if (!mode) return instance;
  if (std::strchr(mode, 'r')) iv->flags |= fRead;
  if (std::strchr(mode, 'w')) iv->flags |= fWrite;
  if (std::strchr(mode, 't')) iv->flags &= ~fRaw;
  if (std::strchr(mode, '+')) iv->flags |= fRead | fWrite;
  return instance;
}

// Drops the attached buffer's position and the pushed-back character.
object Flush(object self) {
  InstVars* iv = vars(self);
  iv->curPos = 0;
  iv->hold = 0;
  return nullptr;
}

object GetPos(object self) {
  Flush(self);
  InstVars* iv = vars(self);
  object rv = poly::GetPos(iv->ioObj);
  if (static_cast<std::int32_t>(pVal(rv)) < 0) iv->flags |= fErr;
  return rv;
}

object SetPos(object self, std::int32_t newPos) {
  Flush(self);
  InstVars* iv = vars(self);
  iv->flags &= newPos == 0 ? keepOnClear : keepOnSeek;
  object rv = poly::SetPos(iv->ioObj, newPos);
  if (rv == pMinusOne) iv->flags |= fEnd;
  return rv;
}

object ClrErr(object self) {
  InstVars* iv = vars(self);
  poly::ClrErr(iv->ioObj);
  iv->flags &= keepOnClear;
  return self;
}

object Stat(object self) { return pNum(vars(self)->flags); }

object Putc(object self, int c) {
  InstVars* iv = vars(self);
  if (!canWrite(iv)) return refuse(iv, pMinusOne);
  auto ch = static_cast<signed char>(c);
  if (text(iv) && ch == '\n') Putc(self, '\r');
  iv->flags |= fOut;
  object rv = poly::Putc(iv->ioObj, ch);
  if (rv == pMinusOne) iv->flags |= fEnd;
  return rv;
}

object Getc(object self) {
  InstVars* iv = vars(self);
  for (;;) {
    if (!canRead(iv)) return refuse(iv, pMinusOne);
    iv->flags |= fIn;
    object rv;
    if (iv->hold) {
      rv = pNum(iv->hold);
      iv->hold = 0;
    } else {
      rv = poly::Getc(iv->ioObj);
    }
    if (rv == pMinusOne) iv->flags |= fEnd;
    if (!text(iv) || (pVal(rv) & 0xFF) != '\r') return rv;
  }
}

object UnGet(object self, int c) {
  InstVars* iv = vars(self);
  if (!canRead(iv) || !(iv->flags & fIn)) return refuse(iv, pMinusOne);
  iv->hold = static_cast<byte>(c);
  return pNum(iv->hold);
}

// The two ways a character of a bulk transfer moves when the stream looks
// at each one: a call per character to the I/O object's routine, which may
// change anything (the stream's mode too, so it is read again at each step),
// or, in text mode over an Array, the Array's own steps (arraySteps), which
// touch only the Array's bytes and position.
template <class Rtn>
struct ByCall {
  InstVars* iv;
  Rtn rtn;
  object operator()() const { return rtn(iv->ioObj); }
  object operator()(int c) const { return rtn(iv->ioObj, c); }
  bool text() const { return ::text(iv); }
};
template <class Steps>
struct ByArray {
  Steps steps;
  object operator()() const { return steps.get(); }
  object operator()(int c) const { return steps.put(c); }
  bool text() const { return true; }  // the stream's mode, which nothing changes meanwhile
};

// Runs `each` on the Array's steps, for a text-mode transfer over an Array.
// `mem` and `n` are the caller's bytes it reads or stores.
template <class Each>
object byArraySteps(InstVars* iv, const void* mem, std::size_t n, Each each) {
  return arraySteps(iv->ioObj, mem, n,
                    [&each](auto steps) { return each(ByArray<decltype(steps)>{steps}); });
}

// Do the caller's bytes a Gets or Read stores into lie over the stream's
// flags? Then they could change its mode as they move, which only a call per
// character sees. (What a Puts or Write stores goes to the I/O object.)
bool overFlags(const InstVars* iv, const void* mem, std::size_t n) {
  return bytesMeet(mem, n, &iv->flags, sizeof iv->flags);
}

// The raw transfers over an Array: the Array moves the bytes, the stream
// sets its indicators from what it answers.
object putsRaw(InstVars* iv, object part, const char* s) {
  iv->flags |= fOut;
  ArrayRun run = arrayPuts(part, s);
  // No character at all is a failure too.
  if (run.moved && !run.end) return pNum(run.last);
  iv->flags |= fEnd;
  return pMinusOne;
}

object getsRaw(InstVars* iv, object part, char* d, std::int16_t max) {
  iv->flags |= fIn;
  ArrayRun run = arrayGets(part, d, static_cast<std::uint16_t>(max > 1 ? max - 1 : 0));
  d[run.moved] = 0;
  // Nothing read (a max below 2) ends on -1 as the end does.
  if (run.moved && !run.end) return pObj(d);
  iv->flags |= fEnd;
  return nullptr;
}

object writeRaw(InstVars* iv, object part, const void* p, std::uint16_t count) {
  iv->flags |= fOut;
  ArrayRun run = arrayWrite(part, static_cast<const byte*>(p), count);
  if (run.end) iv->flags |= fEnd;
  return pNum(run.moved);
}

object readRaw(InstVars* iv, object part, void* p, std::uint16_t count) {
  iv->flags |= fIn;
  ArrayRun run = arrayRead(part, static_cast<byte*>(p), count);
  if (run.end) iv->flags |= fEnd;
  return pNum(run.moved);
}

// The transfers one character at a time through `put` or `get`.
template <class Put>
object putsWith(InstVars* iv, const char* s, Put put) {
  iv->flags |= fOut;
  object rv = pMinusOne;
  for (; *s; ++s) {
    if (put.text() && *s == '\n' && (rv = put('\r')) == pMinusOne) break;
    if ((rv = put(static_cast<signed char>(*s))) == pMinusOne) break;
  }
  if (rv == pMinusOne) iv->flags |= fEnd;
  return rv;
}

template <class Get>
object getsWith(InstVars* iv, char* d, std::int16_t max, Get get) {
  iv->flags |= fIn;
  object rv = pMinusOne;
  int x = 0;
  while (x < max - 1) {
    if ((rv = get()) == pMinusOne) break;
    d[x] = static_cast<char>(pVal(rv));
    if (get.text() && d[x] == '\r') continue;  // the next character takes its place
    if (d[x++] == '\n') break;
  }
  d[x] = 0;
  if (rv != pMinusOne) return pObj(d);
  iv->flags |= fEnd;
  return nullptr;
}

template <class Put>
object writeWith(InstVars* iv, const signed char* p, std::uint16_t count, Put put) {
  iv->flags |= fOut;
  object rv = nullptr;
  std::uint16_t done = 0;
  for (; done < count; ++done) {
    if (put.text() && p[done] == '\n' && (rv = put('\r')) == pMinusOne) break;
    if ((rv = put(p[done])) == pMinusOne) break;
  }
  if (rv == pMinusOne) iv->flags |= fEnd;
  return pNum(done);
}

template <class Get>
object readWith(InstVars* iv, byte* p, std::uint16_t count, Get get) {
  iv->flags |= fIn;
  object rv = nullptr;
  std::uint16_t stored = 0;
  while (stored < count) {
    if ((rv = get()) == pMinusOne) break;
    p[stored] = static_cast<byte>(pVal(rv));
    if (!get.text() || p[stored] != '\r') ++stored;  // else the next byte takes its place
  }
  if (rv == pMinusOne) iv->flags |= fEnd;
  return pNum(stored);
}

// size x n is taken modulo 65536, formed in 32 bits so that it cannot overflow.
std::uint16_t byteCount(std::uint16_t size, std::uint16_t n) {
  return static_cast<std::uint16_t>(std::uint32_t{size} * n);
}

// Each bulk transfer below goes one of three ways: a call per character
// to the I/O object's own routine; over the Array's own routine in raw
// mode, one of the Array's bulk moves; in text mode, the Array's steps with
// the stream's translation between them.

object Puts(object self, const char* s) {
  InstVars* iv = vars(self);
  if (!canWrite(iv) || !s) return refuse(iv, pMinusOne);
  Routine<PutcRtn> put = putcOf(iv);
  if (!put.rtn) return refuse(iv, pMinusOne);
  if (!put.array) return putsWith(iv, s, ByCall<PutcRtn>{iv, put.rtn});
  if (!text(iv)) return putsRaw(iv, iv->ioObj, s);
  return byArraySteps(iv, s, std::strlen(s) + 1, [iv, s](auto to) { return putsWith(iv, s, to); });
}

object Gets(object self, char* d, std::int16_t max) {
  InstVars* iv = vars(self);
  if (!canRead(iv) || !d) return refuse(iv, nullptr);
  Routine<GetcRtn> get = getcOf(iv);
  if (!get.rtn) return refuse(iv, nullptr);
  // (Even a max below 1 stores the terminator.)
  std::size_t stored = max < 1 ? 1 : static_cast<std::size_t>(max);
  if (!get.array || overFlags(iv, d, stored))
    return getsWith(iv, d, max, ByCall<GetcRtn>{iv, get.rtn});
  if (!text(iv)) return getsRaw(iv, iv->ioObj, d, max);
  return byArraySteps(iv, d, stored,
                      [iv, d, max](auto from) { return getsWith(iv, d, max, from); });
}

object Write(object self, const void* ptr, std::uint16_t size, std::uint16_t n) {
  InstVars* iv = vars(self);
  if (!canWrite(iv) || !ptr || !size || !n) return refuse(iv, pNum(0));
  Routine<PutcRtn> put = putcOf(iv);
  if (!put.rtn) return refuse(iv, pNum(0));
  auto* p = static_cast<const signed char*>(ptr);
  std::uint16_t count = byteCount(size, n);
  if (!put.array) return writeWith(iv, p, count, ByCall<PutcRtn>{iv, put.rtn});
  if (!text(iv)) return writeRaw(iv, iv->ioObj, p, count);
  return byArraySteps(iv, p, count,
                      [iv, p, count](auto to) { return writeWith(iv, p, count, to); });
}

object Read(object self, void* ptr, std::uint16_t size, std::uint16_t n) {
  InstVars* iv = vars(self);
  if (!canRead(iv) || !ptr || !size || !n) return refuse(iv, pNum(0));
  Routine<GetcRtn> get = getcOf(iv);
  if (!get.rtn) return refuse(iv, pNum(0));
  auto* p = static_cast<byte*>(ptr);
  std::uint16_t count = byteCount(size, n);
  if (!get.array || overFlags(iv, p, count))
    return readWith(iv, p, count, ByCall<GetcRtn>{iv, get.rtn});
  if (!text(iv)) return readRaw(iv, iv->ioObj, p, count);
  return byArraySteps(iv, p, count,
                      [iv, p, count](auto from) { return readWith(iv, p, count, from); });
}

object Print(object self, const char* format, std::va_list ap) {
  InstVars* iv = vars(self);
  if (!canWrite(iv) || !format) return refuse(iv, pMinusOne);
  char* fbuf = pClsVars<ClsVars>(Stream)->fbuf;
  int y = std::vsnprintf(fbuf, sizeof(ClsVars::fbuf), format, ap);
  if (y < 0) return pMinusOne;
  // A longer text was cut to what the buffer holds; that much is written.
  if (y >= static_cast<int>(sizeof(ClsVars::fbuf))) y = sizeof(ClsVars::fbuf) - 1;
  if (Puts(self, fbuf) == pMinusOne) return pMinusOne;
  return pNum(y);
}

}  // namespace

void Stream_Install() {
  pInstallClass(Stream, "Stream", sizeof(ClsVars), sizeof(InstVars), Parents{}, New, [] {
    addPFunc(Stream, poly::opGetPos, GetPos);
    addPFunc(Stream, poly::opSetPos, SetPos);
    addPFunc(Stream, poly::opStat, Stat);
    addPFunc(Stream, poly::opClrErr, ClrErr);
    addPFunc(Stream, poly::opPutc, Putc);
    addPFunc(Stream, poly::opGetc, Getc);
    addPFunc(Stream, poly::opUnGet, UnGet);
    addPFunc(Stream, poly::opPuts, Puts);
    addPFunc(Stream, poly::opGets, Gets);
    addPFunc(Stream, poly::opPrint, Print);
    addPFunc(Stream, poly::opWrite, Write);
    addPFunc(Stream, poly::opRead, Read);
  });
}
