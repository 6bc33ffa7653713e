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

InstVars* vars(object self) { return pInstVars<InstVars>(self); }
bool text(const InstVars* iv) { return !(iv->flags & fRaw); }
bool canWrite(const InstVars* iv) { return (iv->flags & fWrite) && !(iv->flags & noWrite); }
bool canRead(const InstVars* iv) { return (iv->flags & fRead) && !(iv->flags & noRead); }

object refuse(InstVars* iv, object failure) {
  iv->flags |= fErr;
  return failure;
}

// The I/O object's own routine for a bulk transfer, or null when it has
// none that takes these arguments (a masked one is none either).
template <class Rtn, class Sig>
Rtn morph(const pRcdType* PR, std::int16_t NA, InstVars* iv) {
  const pRcdType* e = morphFind(PR, NA, &iv->ioObj);
  if (!e || e->sig != &pSigTag<Sig> || pIsNull(e->pRtn)) return nullptr;
  return reinterpret_cast<Rtn>(e->pRtn);
}
PutcRtn putcOf(InstVars* iv) { return morph<PutcRtn, object(object, int)>(pPutcPR, pPutcNA, iv); }
GetcRtn getcOf(InstVars* iv) { return morph<GetcRtn, object(object)>(pGetcPR, pGetcNA, iv); }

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

// The transfers of Puts and Gets, one character at a time through `put`
// or `get`: the I/O object's routine, or the same steps on an Array's bytes.
template <class Put>
object putsWith(InstVars* iv, const char* s, Put put) {
  iv->flags |= fOut;
  object rv = pMinusOne;
  for (; *s; ++s) {
    if (text(iv) && *s == '\n' && (rv = put('\r')) == pMinusOne) break;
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
    if (text(iv) && d[x] == '\r') continue;  // the next character takes its place
    if (d[x++] == '\n') break;
  }
  d[x] = 0;
  if (rv != pMinusOne) return pObj(d);
  iv->flags |= fEnd;
  return nullptr;
}

object Puts(object self, const char* s) {
  InstVars* iv = vars(self);
  if (!canWrite(iv) || !s) return refuse(iv, pMinusOne);
  PutcRtn put = putcOf(iv);
  if (!put) return refuse(iv, pMinusOne);
  if (arrayOwnsPutc(pErase(put))) {
    // The Array's Putc, step for step, without a call per character.
    ArrayBytes a = arrayBytes(iv->ioObj);
    return putsWith(iv, s, [a](int c) {
      if (*a.curPos >= a.size) return pMinusOne;
      auto b = static_cast<byte>(c);
      a.base[(*a.curPos)++] = b;
      return pNum(b);
    });
  }
  return putsWith(iv, s, [iv, put](int c) { return put(iv->ioObj, c); });
}

object Gets(object self, char* d, std::int16_t max) {
  InstVars* iv = vars(self);
  if (!canRead(iv) || !d) return refuse(iv, nullptr);
  GetcRtn get = getcOf(iv);
  if (!get) return refuse(iv, nullptr);
  if (arrayOwnsGetc(pErase(get))) {
    // The Array's Getc, step for step, without a call per character.
    ArrayBytes a = arrayBytes(iv->ioObj);
    return getsWith(iv, d, max, [a] {
      if (*a.curPos >= a.size) return pMinusOne;
      return pNum(a.base[(*a.curPos)++]);
    });
  }
  return getsWith(iv, d, max, [iv, get] { return get(iv->ioObj); });
}

object Write(object self, const void* ptr, std::uint16_t size, std::uint16_t n) {
  InstVars* iv = vars(self);
  if (!canWrite(iv) || !ptr || !size || !n) return refuse(iv, pNum(0));
  PutcRtn put = putcOf(iv);
  if (!put) return refuse(iv, pNum(0));
  iv->flags |= fOut;
  auto count = static_cast<std::uint16_t>(std::uint32_t{size} * n);
  auto* p = static_cast<const signed char*>(ptr);
  object rv = nullptr;
  std::uint16_t done = 0;
  for (; done < count; ++done) {
    if (text(iv) && p[done] == '\n' && (rv = put(iv->ioObj, '\r')) == pMinusOne) break;
    if ((rv = put(iv->ioObj, p[done])) == pMinusOne) break;
  }
  if (rv == pMinusOne) iv->flags |= fEnd;
  return pNum(done);
}

object Read(object self, void* ptr, std::uint16_t size, std::uint16_t n) {
  InstVars* iv = vars(self);
  if (!canRead(iv) || !ptr || !size || !n) return refuse(iv, pNum(0));
  GetcRtn get = getcOf(iv);
  if (!get) return refuse(iv, pNum(0));
  iv->flags |= fIn;
  auto count = static_cast<std::uint16_t>(std::uint32_t{size} * n);
  auto* p = static_cast<byte*>(ptr);
  object rv = nullptr;
  std::uint16_t stored = 0;
  while (stored < count) {
    if ((rv = get(iv->ioObj)) == pMinusOne) break;
    p[stored] = static_cast<byte>(pVal(rv));
    if (!text(iv) || p[stored] != '\r') ++stored;  // else the next byte takes its place
  }
  if (rv == pMinusOne) iv->flags |= fEnd;
  return pNum(stored);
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
  pInstallClass(Stream, "Stream", sizeof(ClsVars), sizeof(InstVars), {}, New, [] {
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
