// The operation catalogue: descriptors and typed call helpers over the routine tables.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdarg>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "classdef.h"
#include "collector.h"
#include "dispatch.h"
#include "error.h"
#include "instance.h"
#include "object.h"
#include "optables.h"

// An operation for registration: its table, its count, its name, and the
// routine signatures its callers use (more than one where classes differ).
template <class... Sig>
struct pOp {
  pRcdType** pRoot;
  std::int16_t* pNA;
  const char* name;
};

// The lookups that answer memErr, the default routine of Err: pLookUp
// answers the Err routine for the receiver when its class has no record;
// CpLookUp answers baseRtn for receiver -1 and memErr (pErrBADCLASS set) for
// an unknown class.
pType pLookUp(const pRcdType* pRoot, std::int16_t NAlias, object* slot);
pType CpLookUp(const pRcdType* pRoot, std::int16_t NAlias, pType baseRtn, object receiver);

// Registration checked against the operation's signatures at compile time.
template <class... S, class F>
requires(std::is_same_v<F, S> || ...) void addPFunc(object cls, const pOp<S...>& op, F* fn) {
  addPFunc(cls, op.pRoot, op.pNA, pErase(fn), &pSigTag<F>);
}

// Registers polyNull, taking the operation's first signature: a no-op, or a
// mask over a routine the class would otherwise inherit. It answers a call of
// every form of the operation (pCallFailed sees it for the other forms).
template <class R, class... A, class... Others>
void addPNull(object cls, const pOp<R(object, A...), Others...>& op) {
  addPFunc(cls, op, &polyNull<A...>);
  pNoteNull(pErase(&polyNull<A...>));
}

// A class's own New routine: never inherited, never in the alias registry.
template <class... A>
void addPNew(const pClass<A...>& cls, object (*fn)(object, A...));

// A number argument of the typed helpers, checked where the call is written.
// A value whose type converts to T without narrowing passes as it is (a
// variable of the exact type, an int for a 32-bit parameter); any other
// integer must be a constant that fits, checked by the compiler: a call with
// one that does not, or with a variable of a wider type, does not compile
// (cast it, and the cast says where the value may be cut). It costs nothing
// when the program runs.
template <class From, class To>
concept pWidensTo = requires(From f) {
  To{f};
};
// Not constexpr on purpose: a constant that does not fit reaches this call,
// which ends the constant evaluation and names the fault.
void pArgumentDoesNotFit();
template <class T>
struct pFit {
  T v;
  template <class U>
  requires pWidensTo<U, T>
  constexpr pFit(U u) : v(u) {}
  template <class U>
  requires(std::is_integral_v<U> && !pWidensTo<U, T>) consteval pFit(U u) : v(static_cast<T>(u)) {
    if (static_cast<U>(v) != u || (v < T{}) != (u < U{})) pArgumentDoesNotFit();
  }
  constexpr operator T() const { return v; }
};
// The parameter type of a New argument: integers are checked, the rest as declared.
template <class T>
using pArg = std::conditional_t<std::is_integral_v<T>, pFit<T>, T>;
// A text argument: anything that is a const char* without being a number,
// so that a literal 0 goes to the number form of an operation, not the text form.
template <class S>
concept pText = std::is_convertible_v<S, const char*> && !std::is_integral_v<S>;

namespace poly {

// Failure of a typed call: no record (pErrNum is pErrBADALIAS already) or a
// record whose routine takes other arguments. Raises Err on the receiver.
object pCallFailed(object r, const pRcdType* e);
object pNewFailed(object cls);

// The typed dispatch of every ordinary call: pLookUp, then the routine with
// the receiver slot as the lookup left it. The caller's own variable is not
// touched.
template <class... A>
inline object pCall(const pRcdType* PR, std::int16_t NA, object r, A... a) {
  const pRcdType* e = pFind(PR, NA, &r);
  if (!e || e->sig != &pSigTag<object(object, A...)>) [[unlikely]]
    return pCallFailed(r, e);
  return reinterpret_cast<object (*)(object, A...)>(e->pRtn)(r, a...);
}

// New on a class: its own New routine with the arguments its handle names.
template <class... A>
inline object New(const pClass<A...>& cls, pArg<A>... a) {
  const pRcdType* e = cpFind(pNewPR, pNewNA, cls.h);
  if (!e || e->sig != &pSigTag<object(object, A...)>) [[unlikely]]
    return pNewFailed(cls.h);
  return reinterpret_cast<object (*)(object, A...)>(e->pRtn)(cls.h, a...);
}

// What a module notes of its creations of a class it knows (its own parts):
// where the New table stood, its size and pTablesEpoch when the class's
// record was found to name the very routine the module would call.
struct pNewNote {
  const pRcdType* root = nullptr;
  std::int16_t NAlias = 0;
  std::uint64_t epoch = 0;
};

// New on a class whose New routine the caller knows (`own`): the routine
// called straight while the note holds, which spares the table search (a
// class receiver is neither checked nor refreshed, so nothing else is
// skipped); else New in full, noting the record when it names `own`.
// Whatever changes a table or makes a class moves the epoch on.
template <class... A>
inline object NewKnown(const pClass<A...>& cls, object (*own)(object, A...), pNewNote& note,
                       std::type_identity_t<A>... a) {
  if (note.root == pNewPR && note.NAlias == pNewNA && note.epoch == pTablesEpoch) [[likely]]
    return own(cls.h, a...);
  const pRcdType* e = cpFind(pNewPR, pNewNA, cls.h);
  if (!e || e->sig != &pSigTag<object(object, A...)>) [[unlikely]]
    return pNewFailed(cls.h);
  auto f = reinterpret_cast<object (*)(object, A...)>(e->pRtn);
  if (f == own) note = {pNewPR, pNewNA, pTablesEpoch};
  return f(cls.h, a...);
}

// New with receiver -1: creates a class through newClass. Answers -1.
object New(object receiver, pFit<std::uint16_t> cvSize, pFit<std::uint16_t> ivSize, object* clsVar,
           std::initializer_list<object> parents);

// Err: reports pErrNum for `r`. The default, memErr, writes the error's text and aborts; for
// pErrOUTOFMEM it collects until something was released and answers null, and the caller retries.
object Err(object r);
// Kill: declared with killInst in instance.h.

// The formatted operations hand their values on as a va_list, unchanged.
// Print: `format` and its values as printf does. Answers the characters written, or -1.
object Print(object r, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Scan: `format` and the addresses it names as scanf does. Answers the fields assigned, or -1.
object Scan(object r, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// What each operation does is the answering class's contract, in its header (classes/*.h,
// mtask/*.h). What holds for every one: a call finds the routine of the receiver's class,
// runs it on the part that owns it and answers what it answers; a class without a record, or
// whose routine takes other arguments, raises Err on the receiver (see pCall).
//
// The value operations: Set, Acc, Add, Put, Get, GetSz, ReSz, GetEl, PutEl, GetESz, GetNel,
// ToStd, ToAlt, ToLInt (LInt, Dyn, Array, String, Pipe), and the list operations Add, Ins,
// Rmv, UnLnk, Look, Next, Prev (DLList) and links (DLLink).
inline object Set(object r, pFit<std::int32_t> newVal) {
  return pCall<std::int32_t>(pSetPR, pSetNA, r, newVal);
}
template <pText S>
inline object Set(object r, S newStr) {
  return pCall<const char*>(pSetPR, pSetNA, r, newStr);
}
inline object Set(object r, object flink, object blink) {
  return pCall<object, object>(pSetPR, pSetNA, r, flink, blink);
}
inline object Acc(object r) { return pCall<>(pAccPR, pAccNA, r); }
inline object Acc(object r, object* flink, object* blink) {
  return pCall<object*, object*>(pAccPR, pAccNA, r, flink, blink);
}
inline object Add(object r, const char* apdStr) {
  return pCall<const char*>(pAddPR, pAddNA, r, apdStr);
}
inline object Add(object r, object record) { return pCall<object>(pAddPR, pAddNA, r, record); }
inline object Put(object r, object stream) { return pCall<object>(pPutPR, pPutNA, r, stream); }
inline object Get(object r, object stream) { return pCall<object>(pGetPR, pGetNA, r, stream); }
inline object Rmv(object r) { return pCall<>(pRmvPR, pRmvNA, r); }
inline object Ins(object r, object record) { return pCall<object>(pInsPR, pInsNA, r, record); }
inline object ReSz(object r, pFit<std::uint16_t> size) {
  return pCall<std::uint16_t>(pReSzPR, pReSzNA, r, size);
}
// The character I/O family (Array, String, Stream, StdStrm, Pipe's streams). Stat: the
// indicator bits.
inline object Stat(object r) { return pCall<>(pStatPR, pStatNA, r); }
// Writes one character. Answers it as 0 to 255, or -1 when refused (full, wrong direction, an
// indicator set).
inline object Putc(object r, pFit<int> c) { return pCall<int>(pPutcPR, pPutcNA, r, c); }
// The next character as 0 to 255, or -1 at the end of the data or when refused.
inline object Getc(object r) { return pCall<>(pGetcPR, pGetcNA, r); }
// Writes a zero-terminated text. Answers -1 when refused or cut short, another value when all
// was written.
inline object Puts(object r, const char* s) { return pCall<const char*>(pPutsPR, pPutsNA, r, s); }
// Reads a line of at most max - 1 characters into `d`, the line end kept, and ends it with 0.
// Answers `d`, or null at the end of the data or when refused.
inline object Gets(object r, char* d, pFit<std::int16_t> max) {
  return pCall<char*, std::int16_t>(pGetsPR, pGetsNA, r, d, max);
}
// Reads size * n bytes into `ptr`. Answers what was read, in the class's units.
inline object Read(object r, void* ptr, pFit<std::uint16_t> size, pFit<std::uint16_t> n) {
  return pCall<void*, std::uint16_t, std::uint16_t>(pReadPR, pReadNA, r, ptr, size, n);
}
// The list walk of DLList.
inline object Next(object r) { return pCall<>(pNextPR, pNextNA, r); }
inline object Prev(object r) { return pCall<>(pPrevPR, pPrevNA, r); }
inline object Look(object r) { return pCall<>(pLookPR, pLookNA, r); }
// The task operations of Thread (Used to IsCur, SetP, GetP, GetEl without an element).
inline object Used(object r) { return pCall<>(pUsedPR, pUsedNA, r); }
inline object SetP(object r, pFit<std::int16_t> priority) {
  return pCall<std::int16_t>(pSetPPR, pSetPNA, r, priority);
}
inline object GetP(object r) { return pCall<>(pGetPPR, pGetPNA, r); }
// The semaphore operations of Sema4 and Pipe (Wait, Signal, Query): `task` is the calling
// task's own Thread, and Wait and Signal are switch points.
inline object Wait(object r, object task) { return pCall<object>(pWaitPR, pWaitNA, r, task); }
// The number family's conversions (classes/numbers.h); LInt answers ToStd, ToAlt and ToLInt.
inline object ToStd(object r) { return pCall<>(pToStdPR, pToStdNA, r); }
inline object ToAlt(object r) { return pCall<>(pToAltPR, pToAltNA, r); }
inline object GetSz(object r) { return pCall<>(pGetSzPR, pGetSzNA, r); }
inline object GetEl(object r, pFit<std::uint16_t> element) {
  return pCall<std::uint16_t>(pGetElPR, pGetElNA, r, element);
}
inline object GetEl(object r) { return pCall<>(pGetElPR, pGetElNA, r); }
inline object PutEl(object r, pFit<std::uint16_t> element, const void* item) {
  return pCall<std::uint16_t, const void*>(pPutElPR, pPutElNA, r, element, item);
}
// Pushes `c` back for the next Getc. Answers `c` as 0 to 255, or -1 when refused.
inline object UnGet(object r, pFit<int> c) { return pCall<int>(pUnGetPR, pUnGetNA, r, c); }
// Writes size * n bytes from `ptr`. Answers what was written, in the class's units.
inline object Write(object r, const void* ptr, pFit<std::uint16_t> size, pFit<std::uint16_t> n) {
  return pCall<const void*, std::uint16_t, std::uint16_t>(pWritePR, pWriteNA, r, ptr, size, n);
}
inline object UnLnk(object r, object record) {
  return pCall<object>(pUnLnkPR, pUnLnkNA, r, record);
}
inline object Pause(object r) { return pCall<>(pPausePR, pPauseNA, r); }
inline object Ready(object r) { return pCall<>(pReadyPR, pReadyNA, r); }
inline object Block(object r) { return pCall<>(pBlockPR, pBlockNA, r); }
inline object InUse(object r) { return pCall<>(pInUsePR, pInUseNA, r); }
inline object IsBlk(object r) { return pCall<>(pIsBlkPR, pIsBlkNA, r); }
inline object IsCur(object r) { return pCall<>(pIsCurPR, pIsCurNA, r); }
inline object Query(object r) { return pCall<>(pQueryPR, pQueryNA, r); }
// The Pipe's two streams.
inline object GetRd(object r) { return pCall<>(pGetRdPR, pGetRdNA, r); }
inline object GetWr(object r) { return pCall<>(pGetWrPR, pGetWrNA, r); }
// ToChar, ToSInt and ToUSInt: conversions of the number family that no class of the library
// answers.
inline object ToChar(object r) { return pCall<>(pToCharPR, pToCharNA, r); }
inline object ToSInt(object r) { return pCall<>(pToSIntPR, pToSIntNA, r); }
inline object ToLInt(object r) { return pCall<>(pToLIntPR, pToLIntNA, r); }
inline object GetESz(object r) { return pCall<>(pGetESzPR, pGetESzNA, r); }
inline object GetNel(object r) { return pCall<>(pGetNelPR, pGetNelNA, r); }
// The position of the character I/O family, and moving it.
inline object GetPos(object r) { return pCall<>(pGetPosPR, pGetPosNA, r); }
inline object SetPos(object r, pFit<std::int32_t> newPos) {
  return pCall<std::int32_t>(pSetPosPR, pSetPosNA, r, newPos);
}
// Clears the indicators of the character I/O family.
inline object ClrErr(object r) { return pCall<>(pClrErrPR, pClrErrNA, r); }
inline object Signal(object r, object task) { return pCall<object>(pSignalPR, pSignalNA, r, task); }
inline object ToUSInt(object r) { return pCall<>(pToUSIntPR, pToUSIntNA, r); }
// Descriptors for registration, one per operation of the list with its
// signatures (New's has none: a class's New goes through addPNew).
#define POLY_UNPAREN(...) __VA_ARGS__
#define POLY_DESCRIPTOR(name, sigs) \
  inline constexpr pOp<POLY_UNPAREN sigs> op##name{&p##name##PR, &p##name##NA, #name};
POLY_OPERATIONS(POLY_DESCRIPTOR)
#undef POLY_DESCRIPTOR
#undef POLY_UNPAREN
}  // namespace poly

template <class... A>
void addPNew(const pClass<A...>& cls, object (*fn)(object, A...)) {
  addPRcd(cls.h, cls.h, &pNewPR, &pNewNA, pErase(fn), &pSigTag<object(object, A...)>);
}

#pragma GCC visibility pop
