// Bad handles: a released instance, the null handle, a class handle, each where an instance
// belongs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "classes/arryobj.h"
#include "classes/dllink.h"
#include "classes/dllist.h"
#include "classes/lintobj.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/collector_internal.h"
#include "core/polyini.h"
#include "mtask/pipeobj.h"
#include "tests/support/child.h"
#include "tests/support/collect.h"

namespace {

// Stale handles: each case releases an instance and then, making nothing in
// between (so that the released block is not handed out again), uses it.
object releasedString() {
  object s = poly::New(String, "gone");
  collectUnused();
  return s;
}

object releasedLink() {
  object l = poly::New(DLLink, nullptr, nullptr);
  poly::Kill(l);  // a class with a Kill routine: released at once
  return l;
}

object releasedPipe() {
  object p = poly::New(Pipe, 16);
  poly::Kill(p);
  return p;
}

struct BadCase {
  const char* what;
  std::function<void()> use;
};

const BadCase cases[] = {
    {"GetSz on a released String", [] { poly::GetSz(releasedString()); }},
    {"Set on a released DLLink", [] { poly::Set(releasedLink(), nullptr, nullptr); }},
    {"Kill of a released DLLink", [] { poly::Kill(releasedLink()); }},
    {"Wait on a released Pipe", [] { poly::Wait(releasedPipe(), nullptr); }},
    {"Getc of a released Pipe's stream",
     [] {
       object p = poly::New(Pipe, 4);
       object rd = poly::GetRd(p);
       poly::Kill(p);
       poly::Getc(rd);
     }},
    {"a Stream over a released Array",
     [] {
       object a = poly::New(Array, 4, 1);
       object st = poly::New(Stream, a, "w");
       makePerm(st);
       poly::Kill(a);
       collectUnused();
       poly::Putc(st, 'x');
     }},
    {"GetSz on the null handle", [] { poly::GetSz(nullptr); }},
    {"Kill of the null handle", [] { poly::Kill(nullptr); }},
    {"makePerm of the null handle", [] { makePerm(nullptr); }},
    {"Add on the null handle", [] { poly::Add(nullptr, "text"); }},
    {"GetSz on the class String", [] { poly::GetSz(String); }},
    {"Set on the class LInt", [] { poly::Set(LInt, 5); }},
    {"Kill of the class DLList", [] { poly::Kill(DLList); }},
    {"Rmv on the class DLList", [] { poly::Rmv(DLList); }},
    // Handles that cannot name an instance: the check must not read through them.
    {"GetSz on the number 1", [] { poly::GetSz(pNum(1)); }},
    {"Set on the number 4096", [] { poly::Set(pNum(4096), 5); }},
    {"Kill of the number 65535", [] { poly::Kill(pNum(65535)); }},
    {"GetSz on the all-bits handle", [] { poly::GetSz(pMinusOne); }},
    {"GetSz on a negative number", [] { poly::GetSz(pNum(-8)); }},
    {"makePerm of the number 16", [] { makePerm(pNum(16)); }},
    {"GetSz on a String's handle plus 1",
     [] { poly::GetSz(pNum(pVal(poly::New(String, "odd")) + 1)); }},
    {"Add on a String's handle plus 4",
     [] { poly::Add(pNum(pVal(poly::New(String, "odd")) + 4), "x"); }},
    {"Putc on a handle past every user address",
     [] { poly::Putc(pNum(std::intptr_t{1} << 60), 'x'); }},
};

TEST(BadHandle, EndsWithTheBadInstanceText) {
  for (const BadCase& c : cases) {
    ChildResult r = runChild([&c] {
      polyInit();
      c.use();
    });
    EXPECT_TRUE(aborted(r)) << c.what << ": exit " << r.exitCode << " signal " << r.signal;
    EXPECT_EQ(r.err, "Bad object Instance") << c.what;
  }
}

}  // namespace
