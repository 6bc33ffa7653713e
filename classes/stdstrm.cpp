// Standard stream StdStrm: each stream operation handed to one standard file function.
#include "classes/stdstrm.h"

#include "classes/stream.h"

pClass<std::FILE*> StdStrm;

namespace {

// The bits Stat collects: a Stream's indicators.
constexpr std::uint16_t fErr = streamErrBit;
constexpr std::uint16_t fEnd = streamEndBit;

using Parents = pParentList<>;

struct InstVars {
  std::FILE* stream;    // not opened, closed or owned here
  std::uint16_t flags;  // what Stat has seen; never cleared
};

InstVars* vars(object self) { return pInstVarsAt<InstVars, Parents::count>(self); }

// A null file is refused: every operation would hand it on to the C library.
object New(object instance, std::FILE* fStream) {
  if (!fStream) return nullptr;
  pNewScope scope(StdStrm);
  auto* iv = static_cast<InstVars*>(makeInst(StdStrm, &instance));
  iv->stream = fStream;
  return instance;
}

object GetPos(object self) { return pNum(std::ftell(vars(self)->stream)); }

object SetPos(object self, std::int32_t newPos) {
  if (newPos != 0) return pNum(std::fseek(vars(self)->stream, newPos, SEEK_SET));
  std::rewind(vars(self)->stream);
  return pNum(0);
}

object ClrErr(object self) {
  std::clearerr(vars(self)->stream);
  return self;
}

object Stat(object self) {
  InstVars* iv = vars(self);
  if (std::feof(iv->stream)) iv->flags |= fEnd;
  if (std::ferror(iv->stream)) iv->flags |= fErr;
  return pNum(iv->flags);
}

object Putc(object self, int c) { return pNum(std::putc(c, vars(self)->stream)); }

object Getc(object self) { return pNum(std::getc(vars(self)->stream)); }

// The byte 0xFF arrives as -1, which ungetc refuses.
object UnGet(object self, int c) {
  return pNum(std::ungetc(static_cast<signed char>(c), vars(self)->stream));
}

// A null text, buffer or format is answered with the function's own failure
// result (EOF, null, no items) and never handed to it.
object Puts(object self, const char* s) {
  return pNum(s ? std::fputs(s, vars(self)->stream) : EOF);
}

object Gets(object self, char* d, std::int16_t max) {
  return d ? pObj(std::fgets(d, max, vars(self)->stream)) : nullptr;
}

object Print(object self, const char* format, std::va_list ap) {
  return pNum(format ? std::vfprintf(vars(self)->stream, format, ap) : -1);
}

object Scan(object self, const char* format, std::va_list ap) {
  return pNum(format ? std::vfscanf(vars(self)->stream, format, ap) : EOF);
}

object Write(object self, const void* ptr, std::uint16_t size, std::uint16_t n) {
  if (!ptr) return pNum(0);
  return pNum(static_cast<std::intptr_t>(std::fwrite(ptr, size, n, vars(self)->stream)));
}

object Read(object self, void* ptr, std::uint16_t size, std::uint16_t n) {
  if (!ptr) return pNum(0);
  return pNum(static_cast<std::intptr_t>(std::fread(ptr, size, n, vars(self)->stream)));
}

object Acc(object self) { return pObj(vars(self)->stream); }

}  // namespace

void StdStrm_Install() {
  pInstallClass(StdStrm, "StdStrm", 0, sizeof(InstVars), Parents{}, New, [] {
    addPFunc(StdStrm, poly::opGetPos, GetPos);
    addPFunc(StdStrm, poly::opSetPos, SetPos);
    addPFunc(StdStrm, poly::opStat, Stat);
    addPFunc(StdStrm, poly::opClrErr, ClrErr);
    addPFunc(StdStrm, poly::opPutc, Putc);
    addPFunc(StdStrm, poly::opGetc, Getc);
    addPFunc(StdStrm, poly::opUnGet, UnGet);
    addPFunc(StdStrm, poly::opPuts, Puts);
    addPFunc(StdStrm, poly::opGets, Gets);
    addPFunc(StdStrm, poly::opPrint, Print);
    addPFunc(StdStrm, poly::opScan, Scan);
    addPFunc(StdStrm, poly::opWrite, Write);
    addPFunc(StdStrm, poly::opRead, Read);
    addPFunc(StdStrm, poly::opAcc, Acc);
  });
}
