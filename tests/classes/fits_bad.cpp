// Calls whose numbers do not fit their parameters: each case alone must not compile (see
// fits_check.cmake). Case 0 holds the same calls with numbers that fit, and must compile.
#include <cstddef>
#include <cstdint>

#include "classes/arryobj.h"
#include "classes/dynobj.h"
#include "classes/lintobj.h"
#include "mtask/mtask.h"
#include "mtask/sema4obj.h"
#include "mtask/thread.h"

#ifndef POLY_FIT_CASE
#define POLY_FIT_CASE 0
#endif

void calls(object x, int i, long l, std::size_t n, char* buf) {
  object cls = nullptr;
#if POLY_FIT_CASE == 0
  poly::New(LInt, 5);
  poly::New(Dyn, 30000);
  poly::New(Sema4, 32767);
  poly::Set(x, -2147483648L);
  poly::Set(x, i);
  poly::SetP(x, 3);
  poly::ReSz(x, 65535);
  poly::GetEl(x, 0);
  poly::PutEl(x, 65535, buf);
  poly::Gets(x, buf, 32767);
  poly::Write(x, buf, 1, sizeof(int));
  poly::SetPos(x, 2147483647L);
  poly::Putc(x, 'a');
  poly::New(pMinusOne, 65535, 0, &cls, {});
  poly::Read(x, buf, 1, static_cast<std::uint16_t>(n));
  poly::Putc(x, static_cast<int>(l));
  InstTask(nullptr, 3);
  Sleep(x, 100);
  TimedWait(x, x, i);
#elif POLY_FIT_CASE == 1
  poly::New(LInt, 5000000000L);
#elif POLY_FIT_CASE == 2
  poly::New(Dyn, -5);
#elif POLY_FIT_CASE == 3
  poly::New(Sema4, 40000);
#elif POLY_FIT_CASE == 4
  poly::Set(x, 5000000000L);
#elif POLY_FIT_CASE == 5
  poly::Set(x, l);  // a wider variable: cut without a word
#elif POLY_FIT_CASE == 6
  poly::SetP(x, 40000);
#elif POLY_FIT_CASE == 7
  poly::ReSz(x, 70000);
#elif POLY_FIT_CASE == 8
  poly::ReSz(x, i);  // an int may be negative or past 65535
#elif POLY_FIT_CASE == 9
  poly::GetEl(x, -1);
#elif POLY_FIT_CASE == 10
  poly::PutEl(x, 65536, buf);
#elif POLY_FIT_CASE == 11
  poly::Gets(x, buf, 40000);
#elif POLY_FIT_CASE == 12
  poly::Write(x, buf, 1, -1);
#elif POLY_FIT_CASE == 13
  poly::SetPos(x, 1L << 40);
#elif POLY_FIT_CASE == 14
  poly::Putc(x, 5000000000L);
#elif POLY_FIT_CASE == 15
  poly::New(pMinusOne, 70000, 0, &cls, {});
#elif POLY_FIT_CASE == 16
  poly::Read(x, buf, 1, n);
#elif POLY_FIT_CASE == 17
  poly::New(Thread, i);
#elif POLY_FIT_CASE == 18
  InstTask(nullptr, 40000);
#elif POLY_FIT_CASE == 19
  Sleep(x, 5000000000L);
#elif POLY_FIT_CASE == 20
  TimedWait(x, x, l);
#endif
  (void)x, (void)i, (void)l, (void)n, (void)buf, (void)cls;
}
