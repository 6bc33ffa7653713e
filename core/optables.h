// The operation list: each operation's name and routine signatures, and its routine table.
#pragma once
// Exported from libpoly.so: the library builds with hidden visibility.
#pragma GCC visibility push(default)

#include <cstdarg>
#include <cstdint>

#include "object.h"

// ORDER OPERATIONS: the fifty-three operations in catalogue order, each with
// the routine signatures its callers use (more than one where classes
// differ). New has none here: each class registers its own New, whose
// arguments its handle names, through addPNew. Each operation has a routine
// table p<Name>PR (null while empty) and a count p<Name>NA.
// clang-format off
#define POLY_OPERATIONS(X)                                                                   \
  X(New, ())                                                                                 \
  X(Kill, (object(object)))                                                                  \
  X(Err, (object(object)))                                                                   \
  X(Set, (object(object, std::int32_t), object(object, const char*),                         \
          object(object, object, object)))                                                   \
  X(Acc, (object(object), object(object, object*, object*)))                                 \
  X(Add, (object(object, const char*), object(object, object)))                              \
  X(Put, (object(object, object)))                                                           \
  X(Get, (object(object, object)))                                                           \
  X(Rmv, (object(object)))                                                                   \
  X(Ins, (object(object, object)))                                                           \
  X(ReSz, (object(object, std::uint16_t)))                                                   \
  X(Stat, (object(object)))                                                                  \
  X(Putc, (object(object, int)))                                                             \
  X(Getc, (object(object)))                                                                  \
  X(Puts, (object(object, const char*)))                                                     \
  X(Gets, (object(object, char*, std::int16_t)))                                             \
  X(Scan, (object(object, const char*, std::va_list)))                                       \
  X(Read, (object(object, void*, std::uint16_t, std::uint16_t)))                             \
  X(Next, (object(object)))                                                                  \
  X(Prev, (object(object)))                                                                  \
  X(Look, (object(object)))                                                                  \
  X(Used, (object(object)))                                                                  \
  X(SetP, (object(object, std::int16_t)))                                                    \
  X(GetP, (object(object)))                                                                  \
  X(Wait, (object(object, object)))                                                          \
  X(ToStd, (object(object)))                                                                 \
  X(ToAlt, (object(object)))                                                                 \
  X(GetSz, (object(object)))                                                                 \
  X(GetEl, (object(object, std::uint16_t), object(object)))                                  \
  X(PutEl, (object(object, std::uint16_t, const void*)))                                     \
  X(UnGet, (object(object, int)))                                                            \
  X(Print, (object(object, const char*, std::va_list)))                                      \
  X(Write, (object(object, const void*, std::uint16_t, std::uint16_t)))                      \
  X(UnLnk, (object(object, object)))                                                         \
  X(Pause, (object(object)))                                                                 \
  X(Ready, (object(object)))                                                                 \
  X(Block, (object(object)))                                                                 \
  X(InUse, (object(object)))                                                                 \
  X(IsBlk, (object(object)))                                                                 \
  X(IsCur, (object(object)))                                                                 \
  X(Query, (object(object)))                                                                 \
  X(GetRd, (object(object)))                                                                 \
  X(GetWr, (object(object)))                                                                 \
  X(ToChar, (object(object)))                                                                \
  X(ToSInt, (object(object)))                                                                \
  X(ToLInt, (object(object)))                                                                \
  X(GetESz, (object(object)))                                                                \
  X(GetNel, (object(object)))                                                                \
  X(GetPos, (object(object)))                                                                \
  X(SetPos, (object(object, std::int32_t)))                                                  \
  X(ClrErr, (object(object)))                                                                \
  X(Signal, (object(object, object)))                                                        \
  X(ToUSInt, (object(object)))
// clang-format on

#define POLY_COUNT_ONE(name, sigs) +1
static_assert(0 POLY_OPERATIONS(POLY_COUNT_ONE) == 53, "ORDER OPERATIONS: fifty-three in all");
#undef POLY_COUNT_ONE

#define POLY_DECLARE_TABLE(name, sigs) \
  extern pRcdType* p##name##PR;        \
  extern std::int16_t p##name##NA;
POLY_OPERATIONS(POLY_DECLARE_TABLE)
#undef POLY_DECLARE_TABLE

// The name of the operation whose routine table is pRoot, for a fatal text;
// null when no table is at that address. The empty tables are all null: for
// one of them, the name when it is the only empty one, else "an operation
// that no class answers".
const char* pOpNameOf(const pRcdType* pRoot);
// The name of the operation that holds a record equal to *e (a table's own
// or the dispatch cache's copy), or null.
const char* pOpNameOfRecord(const pRcdType* e);

#pragma GCC visibility pop
