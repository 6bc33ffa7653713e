// The call helpers that are not inline: failures, class creation, Err, Kill, Print, Scan.
#include "core/ops.h"

#include "platform/heap.h"

pType pLookUp(const pRcdType* pRoot, std::int16_t NAlias, object* slot) {
  if (const pRcdType* e = pFind(pRoot, NAlias, slot)) return e->pRtn;
  return DpLookUp(pErrPR, pErrNA, pErase(memErr), *slot);
}

pType CpLookUp(const pRcdType* pRoot, std::int16_t NAlias, pType baseRtn, object receiver) {
  if (receiver == pMinusOne) return baseRtn;
  if (const pRcdType* e = cpFind(pRoot, NAlias, receiver)) return e->pRtn;
  pErrNum = pErrBADCLASS;
  pFailNoteOp(pOpNameOf(pRoot), receiver);  // for the memErr that the caller calls
  return pErase(memErr);
}

namespace poly {

object pCallFailed(object r, const pRcdType* e) {
  // A mask is registered with the operation's first form but covers them
  // all: whatever the caller passes, it does nothing and answers its receiver.
  if (e && pIsNull(e->pRtn)) return r;
  // A record whose routine takes other arguments is no routine for this call.
  // (Without a record, pFindSlow has noted the operation already.)
  if (e) {
    pErrNum = pErrBADALIAS;
    pFailNoteOp(pOpNameOfRecord(e), r);
  }
  object rv = Err(r);
  pFailClear();  // a class's own Err routine answered
  return rv;
}

object pNewFailed(object cls) {
  pErrNum = pErrBADCLASS;
  pFailNoteOp("New", cls);
  return memErr(cls);
}

object New(object receiver, pFit<std::uint16_t> cvSize, pFit<std::uint16_t> ivSize, object* clsVar,
           std::initializer_list<object> parents) {
  // newClass reads a null-terminated list of parents.
  auto* list = static_cast<object*>(heapZalloc((parents.size() + 1) * sizeof(object)));
  if (!list) ExitMem();
  std::size_t n = 0;
  for (object p : parents) list[n++] = p;
  using NewClass = object (*)(object, std::uint16_t, std::uint16_t, object*, const object*);
  pType f = CpLookUp(pNewPR, pNewNA, pErase(newClass), receiver);
  object rv = f == pErase(newClass)
                  ? reinterpret_cast<NewClass>(f)(receiver, cvSize, ivSize, clsVar, list)
                  : pNewFailed(receiver);
  heapFree(list);
  return rv;
}

object Err(object r) {
  // Raised by the caller itself, unless a failed lookup raises it.
  if (pFail.recv != r || !pFail.op) pFailNoteOp("Err", r);
  pType f = DpLookUp(pErrPR, pErrNA, pErase(memErr), r);
  return reinterpret_cast<object (*)(object)>(f)(r);
}

namespace {
using Formatted = object (*)(object, const char*, std::va_list);

object formatted(const pRcdType* PR, std::int16_t NA, object r, const char* format,
                 std::va_list ap) {
  const pRcdType* e = pFind(PR, NA, &r);
  if (!e || e->sig != &pSigTag<object(object, const char*, std::va_list)>) return pCallFailed(r, e);
  return reinterpret_cast<Formatted>(e->pRtn)(r, format, ap);
}
}  // namespace

object Print(object r, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  object rv = formatted(pPrintPR, pPrintNA, r, format, ap);
  va_end(ap);
  return rv;
}

object Scan(object r, const char* format, ...) {
  std::va_list ap;
  va_start(ap, format);
  object rv = formatted(pScanPR, pScanNA, r, format, ap);
  va_end(ap);
  return rv;
}

}  // namespace poly
