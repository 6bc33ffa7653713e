// Handles, class and instance records, and the numbers that results carry.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

// The library's headers reach this one before any C++20 piece: a program
// compiled to an older standard meets this text rather than a puzzle.
#if __cplusplus < 202002L
#error "poly needs C++20: compile with -std=c++20 (poly::poly in CMake sets it)"
#endif

#include <cstddef>
#include <cstdint>

// An object handle names a class or instance record (see pInstHandle). The pointee
// type lives in its own namespace so that argument-dependent lookup never
// drags the global operation helpers into a class module's own overloads.
namespace polyDetail {
struct Object;
}
using object = polyDetail::Object*;

using byte = std::uint8_t;
using dSizeT = std::uint16_t;

// The uniform routine type every table stores. Routines keep their real
// signatures; the typed call helpers of ops.h cast back to exactly the
// signature a record was registered with (checked through its `sig` tag).
using pType = void (*)();

// The handle with every bit set: selects the default routine of CpLookUp and
// DpLookUp, and is the success or end-of-data answer of many routines.
inline const object pMinusOne = reinterpret_cast<object>(~std::uintptr_t{0});

// Numbers travel as handles: pass an unsigned value to zero-extend it and a
// signed one to sign-extend it to the full handle width.
inline object pNum(std::intptr_t v) { return reinterpret_cast<object>(v); }
inline std::intptr_t pVal(object o) { return reinterpret_cast<std::intptr_t>(o); }
inline object pObj(const void* p) { return reinterpret_cast<object>(const_cast<void*>(p)); }
template <class T>
inline T* pPtr(object o) {
  return reinterpret_cast<T*>(o);
}

// One record of an operation's routine table. Tables are sorted ascending by
// `cls` (objCmp order) and hold at most one record per class.
struct pRcdType {
  object cls;       // the class for whose instances (for New: as receiver) it holds
  object owner;     // the class that registered pRtn: cls itself or an ancestor
  pType pRtn;       // the routine
  const void* sig;  // tag of pRtn's real signature (pSigTag), checked at each call
};
using PRCDtype = pRcdType;

// A unique address per routine signature: the tag kept in each record.
template <class F>
inline constexpr char pSigTag = 0;

// Header of a class record; the parent handles follow, then the class
// variables (cvSize bytes, zero at creation).
struct alignas(object) clsType {
  std::uint16_t ivSize;  // size of the instances' own variables, read by makeInst
  std::uint16_t numPar;  // number of parents that follow the header
  // pClassStamp when the class was last found to have no Kill routine (see
  // pHasKill); 0 at creation, a stamp never issued.
  std::uint32_t killStamp;
};
// The stamp fills what alignment left after numPar: the header stays a word.
static_assert(sizeof(void*) != 8 || sizeof(clsType) == sizeof(void*));

// Header of an instance record; one part handle per parent follows, then the
// instance variables. Invariants:
//  - verify == pVerifyFor(handle) while alive (it depends on the address
//    and on the record's generation, see below); pReleasedVerify(handle)
//    once released, so the instance check fails afterwards;
//  - child is null for a stand-alone instance, else the instance holding this
//    part; following child links always ends at the outermost record;
//  - lastAcc: 32766 never registered (parts, classes with Kill); 32767 made
//    permanent, registry entry may remain; other values above 1000 permanent,
//    entry dropped; 1..1000 registered and ageing; <= 0 due for release;
//  - held counts the holds of running code on the instance (pHold and
//    pNewScope, see instance.h): the collector leaves it alone while above 0.
//    It fills the bytes that cls's alignment leaves after verify, so that a
//    visit of the collector reads it with lastAcc and verify in one word.
struct instType {
  std::int16_t lastAcc;
  std::uint16_t verify;
  std::uint32_t held;
  object cls;
  object child;
};
// The hold count costs a 64-bit record nothing: the header stays three words.
static_assert(sizeof(void*) != 8 || sizeof(instType) == 3 * sizeof(void*));

// The marks of lastAcc in the invariant above.
inline constexpr std::int16_t pAccFresh = 1000;       // set by every access; above it, permanent
inline constexpr std::int16_t pAccUnlisted = 32766;   // never registered
inline constexpr std::int16_t pAccPermanent = 32767;  // made permanent, entry may remain

// An instance handle is its record's address with, on a 64-bit system, the
// complement of the record's generation in the top 16 bits, which user
// addresses leave clear (they lie below 2^47). The generation is the heap's
// use count of the record's block, so a handle kept past its instance's
// release differs from that of a later instance at the same address, and
// the instance check, whose verify word depends on both, tells them apart.
// (The complement saves the check one: see pVerifyFor.) A 32-bit system has
// no bits to spare: its handles are plain addresses of generation 0. Class
// handles are always plain addresses (tables are sorted by them).
inline constexpr int pGenShift = sizeof(void*) == 8 ? 48 : 0;

// The record's address of an instance handle: the generation stripped, and
// in its place copies of the address's bit 47, so that a handle beyond the
// user address space gives an address beyond every one, which the instance
// check's place test refuses at no cost of its own.
inline std::uintptr_t pInstAddr(object inst) {
  constexpr int top = pGenShift ? 64 - pGenShift : 0;
  auto h = reinterpret_cast<std::uintptr_t>(inst) << top;
  return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(h) >> top);
}
inline std::uint16_t pGenOf(object inst) {
  if constexpr (pGenShift != 0)
    return static_cast<std::uint16_t>(~(reinterpret_cast<std::uintptr_t>(inst) >> pGenShift));
  return 0;
}
// The handle of the record at `rec` in generation `gen`.
inline object pInstHandle(void* rec, std::uint16_t gen) {
  auto a = reinterpret_cast<std::uintptr_t>(rec);
  if constexpr (pGenShift != 0) a |= std::uintptr_t{static_cast<std::uint16_t>(~gen)} << pGenShift;
  return reinterpret_cast<object>(a);
}
// The verify word of a live record with this handle: the complement of the
// address's low 16 bits (the handle's own low 16 bits) with the generation
// mixed in, ~low ^ gen, which the handle's low and top 16 bits give with
// one exclusive or. A released record gets the word of the generation 2^15
// uses away, the farthest from any handle issued at that address before or
// after.
inline std::uint16_t pVerifyFor(object inst) {
  auto h = reinterpret_cast<std::uintptr_t>(inst);
  if constexpr (pGenShift != 0) return static_cast<std::uint16_t>(h ^ (h >> pGenShift));
  return static_cast<std::uint16_t>(~h);
}
inline constexpr std::uint16_t pReleasedFlip = 0x8000;
inline std::uint16_t pReleasedVerify(object inst) {
  return static_cast<std::uint16_t>(pVerifyFor(inst) ^ pReleasedFlip);
}

inline clsType* pClassRec(object cls) { return reinterpret_cast<clsType*>(cls); }
inline instType* pInstRec(object inst) { return reinterpret_cast<instType*>(pInstAddr(inst)); }
// The record of a handle known to name an instance record, live or
// released (an entry of the collector's ring, which a registration
// checked): its address lies in the user address space, whose bit 47 is
// clear, so clearing the generation's bits gives what pInstAddr would, at
// one instruction less.
inline instType* pKnownRec(object inst) {
  constexpr std::uintptr_t addrBits =
      pGenShift ? (std::uintptr_t{1} << pGenShift) - 1 : ~std::uintptr_t{0};
  return reinterpret_cast<instType*>(reinterpret_cast<std::uintptr_t>(inst) & addrBits);
}

// Parent i of a class record, and part i of an instance.
inline object* pParents(object cls) {
  return reinterpret_cast<object*>(reinterpret_cast<char*>(cls) + sizeof(clsType));
}
inline object* pParts(object inst) { return reinterpret_cast<object*>(pInstRec(inst) + 1); }

// A module's InstVars lie past the header and the part handles; its ClsVars
// past the class header and the parent handles.
template <class T>
inline T* pInstVars(object inst) {
  auto n = pClassRec(pInstRec(inst)->cls)->numPar;
  return reinterpret_cast<T*>(pParts(inst) + n);
}
// The same for a module whose class has a number of parents fixed where the
// module is written: no look at the class record on the way.
template <class T, std::uint16_t NumPar>
inline T* pInstVarsAt(object inst) {
  return reinterpret_cast<T*>(pParts(inst) + NumPar);
}
template <class T>
inline T* pClsVars(object cls) {
  return reinterpret_cast<T*>(pParents(cls) + pClassRec(cls)->numPar);
}

// A class handle variable that also names the argument list of the class's
// New routine, so that `New(String, "text")` is checked at compile time.
template <class... A>
struct pClass {
  object h = nullptr;
  operator object() const { return h; }
};

#pragma GCC visibility pop
