// The operation catalogue: routine tables, descriptors and typed call helpers.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "core/classdef.h"
#include "core/dispatch.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/object.h"

// ORDER OPERATIONS: the fifty-three operations in catalogue order. Each has a
// routine table p<Name>PR (null while empty) and a count p<Name>NA.
// clang-format off
#define POLY_OPERATIONS(X)                                                              \
  X(New) X(Kill) X(Err) X(Set) X(Acc) X(Add) X(Put) X(Get) X(Rmv) X(Ins) X(ReSz)        \
  X(Stat) X(Putc) X(Getc) X(Puts) X(Gets) X(Scan) X(Read) X(Next) X(Prev) X(Look)       \
  X(Used) X(SetP) X(GetP) X(Wait) X(ToStd) X(ToAlt) X(GetSz) X(GetEl) X(PutEl) X(UnGet) \
  X(Print) X(Write) X(UnLnk) X(Pause) X(Ready) X(Block) X(InUse) X(IsBlk) X(IsCur)      \
  X(Query) X(GetRd) X(GetWr) X(ToChar) X(ToSInt) X(ToLInt) X(GetESz) X(GetNel)          \
  X(GetPos) X(SetPos) X(ClrErr) X(Signal) X(ToUSInt)
// clang-format on

#define POLY_COUNT_ONE(name) +1
static_assert(0 POLY_OPERATIONS(POLY_COUNT_ONE) == 53, "ORDER OPERATIONS: fifty-three in all");
#undef POLY_COUNT_ONE

#define POLY_DECLARE_TABLE(name) \
  extern pRcdType* p##name##PR;  \
  extern std::int16_t p##name##NA;
POLY_OPERATIONS(POLY_DECLARE_TABLE)
#undef POLY_DECLARE_TABLE

// An operation for registration: its table, its count, its name, and the
// routine signatures its callers use (more than one where classes differ).
template <class... Sig>
struct pOp {
  pRcdType** pRoot;
  std::int16_t* pNA;
  const char* name;
};

// Is this routine one of the polyNull instantiations registered so far?
bool pIsNull(pType rtn);
void pNoteNull(pType rtn);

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

// New with receiver -1: creates a class through newClass. Answers -1.
object New(object receiver, pFit<std::uint16_t> cvSize, pFit<std::uint16_t> ivSize, object* clsVar,
           std::initializer_list<object> parents);

// Err: reports pErrNum for `r`. The default, memErr, writes the error's text and aborts; for
// pErrOUTOFMEM it collects until something was released and answers null, and the caller retries.
object Err(object r);
// Kill: ends `r` with its parts. The default, killInst, releases an unregistered instance at
// once and hands a registered one to the collector; it answers -1. DLLink and DLList answer -1,
// Sema4 and Pipe the dead receiver. A Thread is never released: Kill on the running task's own
// ends that task and does not return; on any other it does nothing and answers null.
object Kill(object r);
// Kill with receiver -1 and the instance: killInst on it, how a class's own Kill ends.
object Kill(object receiver, object instance);

// The formatted operations hand their values on as a va_list, unchanged.
// Print: `format` and its values as printf does. Answers the characters written, or -1.
object Print(object r, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Scan (StdStrm): `format` and the addresses it names as scanf does. Answers the fields
// assigned, or -1.
object Scan(object r, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// LInt: the new value. Answers the receiver.
inline object Set(object r, pFit<std::int32_t> newVal) {
  return pCall<std::int32_t>(pSetPR, pSetNA, r, newVal);
}
// String: replaces the text (new storage, positions back at 0). Answers the receiver.
template <pText S>
inline object Set(object r, S newStr) {
  return pCall<const char*>(pSetPR, pSetNA, r, newStr);
}
// DLLink: stores both links as given, null included; no neighbour changes. Answers the receiver.
inline object Set(object r, object flink, object blink) {
  return pCall<object, object>(pSetPR, pSetNA, r, flink, blink);
}
// The receiver's data in place: LInt the address of its value; Dyn, Array, String the first
// byte; StdStrm its FILE*; Thread its saved context; DLList, Sema4, Pipe the number of records
// (waiting tasks) as a number.
inline object Acc(object r) { return pCall<>(pAccPR, pAccNA, r); }
// DLLink: stores its two links through the pointers. Answers the receiver, or null when either
// pointer is null.
inline object Acc(object r, object* flink, object* blink) {
  return pCall<object*, object*>(pAccPR, pAccNA, r, flink, blink);
}
// String: appends the text. Answers the receiver, so calls chain.
inline object Add(object r, const char* apdStr) {
  return pCall<const char*>(pAddPR, pAddNA, r, apdStr);
}
// DLList: appends a record (an instance with a DLLink part) at the end. Answers -1, or null when
// the record has no DLLink part.
inline object Add(object r, object record) { return pCall<object>(pAddPR, pAddNA, r, record); }
// LInt (its decimal text), String (its text): written with Puts on `stream`. Answers -1 when
// written, null when Puts failed.
inline object Put(object r, object stream) { return pCall<object>(pPutPR, pPutNA, r, stream); }
// String: reads a line of at most its length from `stream` into its storage, in place. Answers
// -1, or null when Gets failed.
inline object Get(object r, object stream) { return pCall<object>(pGetPR, pGetNA, r, stream); }
// DLList: takes the first record off. Answers the whole record, or null when the list is empty.
inline object Rmv(object r) { return pCall<>(pRmvPR, pRmvNA, r); }
// DLList: pushes a record at the front. Answers -1, or null when it has no DLLink part.
inline object Ins(object r, object record) { return pCall<object>(pInsPR, pInsNA, r, record); }
// Dyn: a block of `size` bytes keeping what fits; a stand-alone Dyn answers the new block, which
// replaces it. Array: `size` elements; answers the receiver. Pipe: masked, does nothing.
inline object ReSz(object r, pFit<std::uint16_t> size) {
  return pCall<std::uint16_t>(pReSzPR, pReSzNA, r, size);
}
// Stream, StdStrm: the indicator bits, 0x0010 error and 0x0020 end of data (a Stream adds its
// mode and direction bits).
inline object Stat(object r) { return pCall<>(pStatPR, pStatNA, r); }
// Writes one character. Answers it as 0 to 255, or -1 when refused (full, wrong direction, an
// indicator set).
inline object Putc(object r, pFit<int> c) { return pCall<int>(pPutcPR, pPutcNA, r, c); }
// The next character as 0 to 255, or -1 at the end of the data or when refused.
inline object Getc(object r) { return pCall<>(pGetcPR, pGetcNA, r); }
// Writes a zero-terminated text. Answers -1 when refused or cut short (a Stream also for an empty
// text), another value when all was written.
inline object Puts(object r, const char* s) { return pCall<const char*>(pPutsPR, pPutsNA, r, s); }
// Reads a line of at most max - 1 characters into `d`, the line end kept, and ends it with 0.
// Answers `d`, or null at the end of the data or when refused.
inline object Gets(object r, char* d, pFit<std::int16_t> max) {
  return pCall<char*, std::int16_t>(pGetsPR, pGetsNA, r, d, max);
}
// Reads size * n bytes into `ptr`. Answers what was read: a Stream's bytes, a StdStrm's whole
// items.
inline object Read(object r, void* ptr, pFit<std::uint16_t> size, pFit<std::uint16_t> n) {
  return pCall<void*, std::uint16_t, std::uint16_t>(pReadPR, pReadNA, r, ptr, size, n);
}
// DLList: the record after the view, which becomes the view; null when the list is empty, there
// is no view yet (see Look), or the view is the last record.
inline object Next(object r) { return pCall<>(pNextPR, pNextNA, r); }
// DLList: the record before the view, as Next the other way.
inline object Prev(object r) { return pCall<>(pPrevPR, pPrevNA, r); }
// DLList: the first record, which becomes the view; null when the list is empty.
inline object Look(object r) { return pCall<>(pLookPR, pLookNA, r); }
// Thread: sets the used bit (the slot holds a task). Answers the receiver.
inline object Used(object r) { return pCall<>(pUsedPR, pUsedNA, r); }
// Thread: the priority, 0 the most urgent to 3; the low 8 bits are kept. Answers the receiver.
inline object SetP(object r, pFit<std::int16_t> priority) {
  return pCall<std::int16_t>(pSetPPR, pSetPNA, r, priority);
}
// Thread: its priority as a number.
inline object GetP(object r) { return pCall<>(pGetPPR, pGetPNA, r); }
// Sema4, Pipe: takes a unit, or blocks the caller until a Signal hands it one: a switch point.
// `task` is the calling task's own Thread. Answers `task`.
inline object Wait(object r, object task) { return pCall<object>(pWaitPR, pWaitNA, r, task); }
// LInt: its value as decimal text in the class's one shared buffer. Answers the buffer.
inline object ToStd(object r) { return pCall<>(pToStdPR, pToStdNA, r); }
// LInt: its value as lower-case hexadecimal text in the same shared buffer. Answers the buffer.
inline object ToAlt(object r) { return pCall<>(pToAltPR, pToAltNA, r); }
// A size as a number: Dyn, Array, Pipe the bytes of storage; String the length of its text.
inline object GetSz(object r) { return pCall<>(pGetSzPR, pGetSzNA, r); }
// Array: the address of the element, or null past the last. Pipe: masked, answers the receiver.
inline object GetEl(object r, pFit<std::uint16_t> element) {
  return pCall<std::uint16_t>(pGetElPR, pGetElNA, r, element);
}
// GetEl on a Thread: its slot number, widened with its sign.
inline object GetEl(object r) { return pCall<>(pGetElPR, pGetElNA, r); }
// Array: copies one element from `item` into the element. Answers its address, or null past the
// last. Pipe: masked, answers the receiver.
inline object PutEl(object r, pFit<std::uint16_t> element, const void* item) {
  return pCall<std::uint16_t, const void*>(pPutElPR, pPutElNA, r, element, item);
}
// Stream, StdStrm: pushes `c` back for the next Getc. Answers `c` as 0 to 255, or -1 when
// refused.
inline object UnGet(object r, pFit<int> c) { return pCall<int>(pUnGetPR, pUnGetNA, r, c); }
// Writes size * n bytes from `ptr`. Answers what was written: a Stream's bytes, a StdStrm's
// whole items.
inline object Write(object r, const void* ptr, pFit<std::uint16_t> size, pFit<std::uint16_t> n) {
  return pCall<const void*, std::uint16_t, std::uint16_t>(pWritePR, pWriteNA, r, ptr, size, n);
}
// DLList: unlinks a record of this list. Answers -1, or null when the list is empty or the
// record has no DLLink part.
inline object UnLnk(object r, object record) {
  return pCall<object>(pUnLnkPR, pUnLnkNA, r, record);
}
// Thread: the calling task, whose own Thread is the receiver, yields to the first ready task of
// the most urgent queue: a switch point. Answers null once the caller runs again.
inline object Pause(object r) { return pCall<>(pPausePR, pPauseNA, r); }
// Thread: flips the current bit; the scheduler's own. Answers the receiver.
inline object Ready(object r) { return pCall<>(pReadyPR, pReadyNA, r); }
// Thread: flips the blocked bit; the semaphores' own. Answers the receiver.
inline object Block(object r) { return pCall<>(pBlockPR, pBlockNA, r); }
// Thread: 1 when the slot holds a task, else 0.
inline object InUse(object r) { return pCall<>(pInUsePR, pInUseNA, r); }
// Thread: 2 when its task waits on a semaphore, else 0.
inline object IsBlk(object r) { return pCall<>(pIsBlkPR, pIsBlkNA, r); }
// Thread: 4 when its task is the running one, else 0.
inline object IsCur(object r) { return pCall<>(pIsCurPR, pIsCurNA, r); }
// Sema4, Pipe: the count of free units, signed.
inline object Query(object r) { return pCall<>(pQueryPR, pQueryNA, r); }
// Pipe: its reading Stream, the same one on every call.
inline object GetRd(object r) { return pCall<>(pGetRdPR, pGetRdNA, r); }
// Pipe: its writing Stream, the same one on every call.
inline object GetWr(object r) { return pCall<>(pGetWrPR, pGetWrNA, r); }
// A conversion of the number family that no class of the library answers.
inline object ToChar(object r) { return pCall<>(pToCharPR, pToCharNA, r); }
// A conversion of the number family that no class of the library answers.
inline object ToSInt(object r) { return pCall<>(pToSIntPR, pToSIntNA, r); }
// LInt: the receiver itself.
inline object ToLInt(object r) { return pCall<>(pToLIntPR, pToLIntNA, r); }
// The size of one element as a number: Array its element size, LInt 4.
inline object GetESz(object r) { return pCall<>(pGetESzPR, pGetESzNA, r); }
// Array, Pipe: the number of elements.
inline object GetNel(object r) { return pCall<>(pGetNelPR, pGetNelNA, r); }
// The position: Array and Pipe the next byte's, -1 at or past the end; a Stream its I/O
// object's; a StdStrm ftell's.
inline object GetPos(object r) { return pCall<>(pGetPosPR, pGetPosNA, r); }
// Moves the position. Array, Pipe: 1, or null outside the storage. Stream: clears the
// end-of-data bit (with 0, every indicator) and answers its I/O object's answer. StdStrm: 0 on
// success.
inline object SetPos(object r, pFit<std::int32_t> newPos) {
  return pCall<std::int32_t>(pSetPosPR, pSetPosNA, r, newPos);
}
// Stream, StdStrm: clears the error and end-of-data indicators. Array: nothing. Answers the
// receiver.
inline object ClrErr(object r) { return pCall<>(pClrErrPR, pClrErrNA, r); }
// Sema4, Pipe: hands a unit to the longest-waiting task, which makes the caller yield (a switch
// point), or adds it to the count. `task` is the calling task's own Thread. Answers `task`.
inline object Signal(object r, object task) { return pCall<object>(pSignalPR, pSignalNA, r, task); }
// A conversion of the number family that no class of the library answers.
inline object ToUSInt(object r) { return pCall<>(pToUSIntPR, pToUSIntNA, r); }
// Descriptors for registration.
inline constexpr pOp<object(object)> opKill{&pKillPR, &pKillNA, "Kill"};
inline constexpr pOp<object(object)> opErr{&pErrPR, &pErrNA, "Err"};
inline constexpr pOp<object(object, std::int32_t), object(object, const char*),
                     object(object, object, object)>
    opSet{&pSetPR, &pSetNA, "Set"};
inline constexpr pOp<object(object), object(object, object*, object*)> opAcc{&pAccPR, &pAccNA,
                                                                             "Acc"};
inline constexpr pOp<object(object, const char*), object(object, object)> opAdd{&pAddPR, &pAddNA,
                                                                                "Add"};
inline constexpr pOp<object(object, object)> opPut{&pPutPR, &pPutNA, "Put"};
inline constexpr pOp<object(object, object)> opGet{&pGetPR, &pGetNA, "Get"};
inline constexpr pOp<object(object)> opRmv{&pRmvPR, &pRmvNA, "Rmv"};
inline constexpr pOp<object(object, object)> opIns{&pInsPR, &pInsNA, "Ins"};
inline constexpr pOp<object(object, std::uint16_t)> opReSz{&pReSzPR, &pReSzNA, "ReSz"};
inline constexpr pOp<object(object)> opStat{&pStatPR, &pStatNA, "Stat"};
inline constexpr pOp<object(object, int)> opPutc{&pPutcPR, &pPutcNA, "Putc"};
inline constexpr pOp<object(object)> opGetc{&pGetcPR, &pGetcNA, "Getc"};
inline constexpr pOp<object(object, const char*)> opPuts{&pPutsPR, &pPutsNA, "Puts"};
inline constexpr pOp<object(object, char*, std::int16_t)> opGets{&pGetsPR, &pGetsNA, "Gets"};
inline constexpr pOp<object(object, const char*, std::va_list)> opScan{&pScanPR, &pScanNA, "Scan"};
inline constexpr pOp<object(object, void*, std::uint16_t, std::uint16_t)> opRead{&pReadPR, &pReadNA,
                                                                                 "Read"};
inline constexpr pOp<object(object)> opNext{&pNextPR, &pNextNA, "Next"};
inline constexpr pOp<object(object)> opPrev{&pPrevPR, &pPrevNA, "Prev"};
inline constexpr pOp<object(object)> opLook{&pLookPR, &pLookNA, "Look"};
inline constexpr pOp<object(object)> opUsed{&pUsedPR, &pUsedNA, "Used"};
inline constexpr pOp<object(object, std::int16_t)> opSetP{&pSetPPR, &pSetPNA, "SetP"};
inline constexpr pOp<object(object)> opGetP{&pGetPPR, &pGetPNA, "GetP"};
inline constexpr pOp<object(object, object)> opWait{&pWaitPR, &pWaitNA, "Wait"};
inline constexpr pOp<object(object)> opToStd{&pToStdPR, &pToStdNA, "ToStd"};
inline constexpr pOp<object(object)> opToAlt{&pToAltPR, &pToAltNA, "ToAlt"};
inline constexpr pOp<object(object)> opGetSz{&pGetSzPR, &pGetSzNA, "GetSz"};
inline constexpr pOp<object(object, std::uint16_t), object(object)> opGetEl{&pGetElPR, &pGetElNA,
                                                                            "GetEl"};
inline constexpr pOp<object(object, std::uint16_t, const void*)> opPutEl{&pPutElPR, &pPutElNA,
                                                                         "PutEl"};
inline constexpr pOp<object(object, int)> opUnGet{&pUnGetPR, &pUnGetNA, "UnGet"};
inline constexpr pOp<object(object, const char*, std::va_list)> opPrint{&pPrintPR, &pPrintNA,
                                                                        "Print"};
inline constexpr pOp<object(object, const void*, std::uint16_t, std::uint16_t)> opWrite{
    &pWritePR, &pWriteNA, "Write"};
inline constexpr pOp<object(object, object)> opUnLnk{&pUnLnkPR, &pUnLnkNA, "UnLnk"};
inline constexpr pOp<object(object)> opPause{&pPausePR, &pPauseNA, "Pause"};
inline constexpr pOp<object(object)> opReady{&pReadyPR, &pReadyNA, "Ready"};
inline constexpr pOp<object(object)> opBlock{&pBlockPR, &pBlockNA, "Block"};
inline constexpr pOp<object(object)> opInUse{&pInUsePR, &pInUseNA, "InUse"};
inline constexpr pOp<object(object)> opIsBlk{&pIsBlkPR, &pIsBlkNA, "IsBlk"};
inline constexpr pOp<object(object)> opIsCur{&pIsCurPR, &pIsCurNA, "IsCur"};
inline constexpr pOp<object(object)> opQuery{&pQueryPR, &pQueryNA, "Query"};
inline constexpr pOp<object(object)> opGetRd{&pGetRdPR, &pGetRdNA, "GetRd"};
inline constexpr pOp<object(object)> opGetWr{&pGetWrPR, &pGetWrNA, "GetWr"};
inline constexpr pOp<object(object)> opToChar{&pToCharPR, &pToCharNA, "ToChar"};
inline constexpr pOp<object(object)> opToSInt{&pToSIntPR, &pToSIntNA, "ToSInt"};
inline constexpr pOp<object(object)> opToLInt{&pToLIntPR, &pToLIntNA, "ToLInt"};
inline constexpr pOp<object(object)> opGetESz{&pGetESzPR, &pGetESzNA, "GetESz"};
inline constexpr pOp<object(object)> opGetNel{&pGetNelPR, &pGetNelNA, "GetNel"};
inline constexpr pOp<object(object)> opGetPos{&pGetPosPR, &pGetPosNA, "GetPos"};
inline constexpr pOp<object(object, std::int32_t)> opSetPos{&pSetPosPR, &pSetPosNA, "SetPos"};
inline constexpr pOp<object(object)> opClrErr{&pClrErrPR, &pClrErrNA, "ClrErr"};
inline constexpr pOp<object(object, object)> opSignal{&pSignalPR, &pSignalNA, "Signal"};
inline constexpr pOp<object(object)> opToUSInt{&pToUSIntPR, &pToUSIntNA, "ToUSInt"};
}  // namespace poly

template <class... A>
void addPNew(const pClass<A...>& cls, object (*fn)(object, A...)) {
  addPRcd(cls.h, cls.h, &pNewPR, &pNewNA, pErase(fn), &pSigTag<object(object, A...)>);
}
