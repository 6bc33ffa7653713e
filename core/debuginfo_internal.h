// The debugger's descriptor: where a debugger that reads memory alone (a core file, a library
// without debug information) finds the records, the class list, the tables, the statistics and
// the task slots, and how they are laid out. share/poly/gdb/poly.py reads it.
#pragma once

#include <cstdint>

// The record's layout is fixed by `version`: every field is one 64-bit word,
// a number or an address. A changed or added field takes a new version, so
// that a script never reads a record it does not know. The offsets are of
// the library's own records, bytes from their start; the width of what each
// address or offset names is given beside it (LE, the machine's order).
struct polyDebugInfo {
  char magic[8];          // "polydbg" and a zero byte
  std::uint64_t version;  // polyDebugVersion
  std::uint64_t words;    // words in the record

  // Instance handles: the record's address in the bits below genShift, the
  // generation's complement above; verify is (h ^ h >> genShift) & 0xffff
  // while live. A record lies from instLow to below instHigh, aligned to
  // instAlign.
  std::uint64_t genShift, instLow, instHigh, instAlign;
  // The instance record's header: its size, lastAcc (i16), verify (u16),
  // class (handle) and child (handle); the part handles follow it.
  std::uint64_t instHeader, offLastAcc, offVerify, offClass, offChild;
  // The class record's header: its size, ivSize (u16), numPar (u16); the
  // parent handles follow it.
  std::uint64_t clsHeader, offIvSize, offNumPar;

  // The class list in order of creation: *classList (an array of entries),
  // *numClasses (int) entries, each with its class handle and name (char*,
  // null for none).
  const void* classList;
  const void* numClasses;
  std::uint64_t classEntry, offEntryClass, offEntryName;

  // The operations in catalogue order: numOps entries of {name (char*),
  // address of the table's pointer, address of its count (i16)}; each
  // table's records of rcdSize bytes hold class, owner and routine.
  const void* ops;
  std::uint64_t numOps, opEntry, rcdSize, offRcdClass, offRcdOwner, offRcdRoutine;
  // The polyNull routines (pNullsDebugPart: the address of the array and
  // that of its count, an int).
  const void* nulls;

  // Statistics: the collector's record with numInst, ageDcr and shftVal
  // (i16 each); its five counts (u64 each, in pCollectCountsType's order);
  // the heap's figures (heapDebugPart: five addresses of 64-bit words).
  const void* collector;
  std::uint64_t offNumInst, offAgeDcr, offShftVal;
  const void* collectCounts;
  const void* heap;

  // The class library: the addresses of the class handles LInt, Dyn,
  // Array, String; in the instance variables, LInt's value (i32), Dyn's
  // size (u16) and the start of its bytes. A String's text is in the Dyn
  // part of its Array part.
  const void* lintClass;
  const void* dynClass;
  const void* arrayClass;
  const void* stringClass;
  std::uint64_t offLIntValue, offDynSize, offDynBytes;

  // The kernel: the Thread class handle's address, *slotsIn (int) slots,
  // the slot tables (kernelDebugPart: five addresses); in a Thread's record
  // (from its start) its slot (i16), flags (u8) and priority (u8), and the
  // flags' bits.
  const void* threadClass;
  const void* slotsIn;
  const void* kernel;
  std::uint64_t offThreadSlot, offThreadFlags, offThreadPriority;
  std::uint64_t flagUsed, flagBlocked, flagCurrent;
  // The stacks (stackDebugPart: four addresses) and their marks
  // (stackMarkDebugPart: the address of a bool per slot, the pattern byte).
  const void* stacks;
  const void* stackMarks;
  // 1 when the counting hooks are built in (switch counts, stack marks).
  std::uint64_t hooks;
};

inline constexpr std::uint64_t polyDebugVersion = 1;

// The one record, exported from libpoly.so under a name a script finds
// without debug information. polyInit refers to it, so that a program
// linked with libpoly.a keeps it too.
#pragma GCC visibility push(default)
extern "C" const polyDebugInfo poly_debug_info;
#pragma GCC visibility pop
