// POLY_DIAG: the second line of every fatal text, and the bare texts without it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "classes/arryobj.h"
#include "classes/lintobj.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/ops.h"
#include "core/polyini.h"
#include "mtask/pipeobj.h"
#include "platform/heap.h"
#include "tests/support/child.h"
#include "tests/support/collect.h"

namespace {

// A fatal case: `setup` makes what the failing call needs and answers the
// handle the second line names; `fail` makes the call.
struct Fatal {
  const char* what;
  const char* text;  // the fatal text itself, without a line end
  const char* line;  // the second line, %s standing for the handle in hexadecimal
  object (*setup)();
  void (*fail)(object h);
};

object stream = nullptr;  // the Stream a case writes through
object aString() { return poly::New(String, "text"); }
object none() { return nullptr; }
object released() {
  object s = poly::New(String, "gone");
  collectUnused();
  return s;
}

// Memory runs out with nothing the collector may release: the timeout.
void starve() {
  for (int i = 0; i < 4; ++i) makePerm(poly::New(String, "kept"));
  heapSetBudget(heapInUse());
}

constexpr const char* badAlias = "Bad Alias for polymorph function";
constexpr const char* badInstance = "Bad object Instance";
constexpr const char* fatalData = "Fatal internal dataBase error";
constexpr const char* badClass = "Bad object Class";
constexpr const char* timeout = "Memory Allocation Error Timeout";

const Fatal cases[] = {
    // No routine for the operation and class, and a routine for other arguments.
    {"Query on a String", badAlias, "poly: Query on an instance of String (handle 0x%s)\n", aString,
     [](object h) { poly::Query(h); }},
    {"Set of two links on a String", badAlias, "poly: Set on an instance of String (handle 0x%s)\n",
     aString, [](object h) { poly::Set(h, nullptr, nullptr); }},
    {"an operation nobody answers", badAlias,
     "poly: an operation that no class answers on an instance of String (handle 0x%s)\n", aString,
     [](object h) { poly::ToChar(h); }},
    {"pLookUp's Err routine", badAlias, "poly: Query on an instance of LInt (handle 0x%s)\n",
     [] { return poly::New(LInt, 5); },
     [](object h) {
       object slot = h;
       reinterpret_cast<object (*)(object)>(pLookUp(pQueryPR, pQueryNA, &slot))(slot);
     }},
    // The receiver is no live instance: nothing is read through it.
    {"GetSz on the null handle", badInstance,
     "poly: GetSz on a handle that is no live instance (handle 0x%s)\n", none,
     [](object h) { poly::GetSz(h); }},
    {"GetSz on a released String", badInstance,
     "poly: GetSz on a handle that is no live instance (handle 0x%s)\n", released,
     [](object h) { poly::GetSz(h); }},
    {"Add on a String's handle plus 4", badInstance,
     "poly: Add on a handle that is no live instance (handle 0x%s)\n",
     [] { return pNum(pVal(aString()) + 4); }, [](object h) { poly::Add(h, "x"); }},
    {"GetSz on the class String", badInstance, "poly: GetSz on the class String (handle 0x%s)\n",
     [] { return object{String}; }, [](object h) { poly::GetSz(h); }},
    {"Kill of a released String", badInstance,
     "poly: Kill on a handle that is no live instance (handle 0x%s)\n", released,
     [](object h) { poly::Kill(h); }},
    {"Err on the null handle", badInstance,
     "poly: Err on a handle that is no live instance (handle 0x%s)\n", none,
     [](object h) { poly::Err(h); }},
    {"getMorph on the null handle", badInstance,
     "poly: Getc on a handle that is no live instance (handle 0x%s)\n", none,
     [](object h) { getMorph(pGetcPR, pGetcNA, &h); }},
    {"a Stream over a released Array", badInstance,
     "poly: Putc on a handle that is no live instance (handle 0x%s)\n",
     [] {
       object a = poly::New(Array, 4, 1);
       stream = poly::New(Stream, a, "w");
       makePerm(stream);
       poly::Kill(a);
       collectUnused();
       return a;
     },
     [](object) { poly::Putc(stream, 'x'); }},
    {"makePerm of the null handle", badInstance,
     "poly: a handle that is no live instance (handle 0x%s)\n", none,
     [](object h) { makePerm(h); }},
    // A record whose owner no part of the receiver belongs to.
    {"Query on a Pipe whose Sema4 part is lost", fatalData,
     "poly: Query on an instance of Pipe (handle 0x%s)\n",
     [] {
       object p = poly::New(Pipe, 16);
       pParents(Pipe)[0] = LInt;
       return p;
     },
     [](object h) { poly::Query(h); }},
    // New on what is no class, or on a class whose New takes other arguments.
    {"New on the number 64", badClass, "poly: New on a handle that is no class (handle 0x%s)\n",
     [] { return pNum(64); }, [](object h) { poly::New(pClass<std::int32_t>{h}, 1); }},
    {"New of a String without its text", badClass, "poly: New on the class String (handle 0x%s)\n",
     [] { return object{String}; }, [](object h) { poly::New(pClass<>{h}); }},
    {"CpLookUp's memErr", badClass, "poly: New on a handle that is no class (handle 0x%s)\n",
     [] { return pNum(64); },
     [](object h) {
       reinterpret_cast<object (*)(object)>(CpLookUp(pNewPR, pNewNA, nullptr, h))(h);
     }},
    // Memory exhaustion that no collection relieves.
    {"New of a String past the budget", timeout, "poly: New on the class String (handle 0x%s)\n",
     [] {
       starve();
       return object{String};
     },
     [](object) { poly::New(String, "more"); }},
    {"Err for memory on a permanent String", timeout,
     "poly: Err on an instance of String (handle 0x%s)\n",
     [] {
       object s = aString();
       makePerm(s);
       starve();
       return s;
     },
     [](object h) {
       pErrNum = pErrOUTOFMEM;
       poly::Err(h);
     }},
    {"the core's own structures", timeout, "poly: no operation or receiver recorded\n", none,
     [](object) { ExitMem(); }},
    // A survived exhaustion leaves nothing behind for a later exit to name.
    {"the core's own structures after a survived exhaustion", timeout,
     "poly: no operation or receiver recorded\n",
     [] {
       object keep = aString();
       makePerm(keep);
       aString();  // unused: the emergency collection releases it
       pErrNum = pErrOUTOFMEM;
       if (poly::Err(keep) != nullptr || pErrNum != pErrOK) std::abort();
       return none();
     },
     [](object) { ExitMem(); }},
};

// How the child's environment sets POLY_DIAG: unset, or to a value.
struct Setting {
  const char* value;  // null: unset
  bool second;        // the second line is written
};

// Runs the case in a child under the setting; answers the child's result and
// the text expected on its standard error.
ChildResult runCase(const Fatal& c, const Setting& s, std::string& expected) {
  ChildResult r = runChild([&c, &s] {
    if (s.value)
      setenv("POLY_DIAG", s.value, 1);
    else
      unsetenv("POLY_DIAG");
    polyInit();
    object h = c.setup();
    std::printf("%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(h)));
    std::fflush(stdout);
    c.fail(h);
  });
  expected = c.text;
  if (s.second) {
    std::string line = c.line;
    std::size_t at = line.find("%s");
    if (at != std::string::npos) line.replace(at, 2, r.out);
    expected += "\n" + line;
  }
  return r;
}

TEST(Diag, EveryFatalTextGetsItsSecondLineWithPolyDiag) {
  for (const char* on : {"1", "yes"})
    for (const Fatal& c : cases) {
      std::string expected;
      ChildResult r = runCase(c, Setting{on, true}, expected);
      EXPECT_TRUE(aborted(r)) << c.what << ": exit " << r.exitCode << " signal " << r.signal;
      EXPECT_EQ(r.err, expected) << c.what << " with POLY_DIAG=" << on;
    }
}

// Unset, empty or 0: the fatal text alone, to the byte.
TEST(Diag, WithoutPolyDiagOnlyTheTextIsWritten) {
  for (const Setting& s : {Setting{nullptr, false}, Setting{"", false}, Setting{"0", false}})
    for (const Fatal& c : cases) {
      std::string expected;
      ChildResult r = runCase(c, s, expected);
      EXPECT_TRUE(aborted(r)) << c.what;
      EXPECT_EQ(r.err, expected) << c.what << " with POLY_DIAG " << (s.value ? s.value : "unset");
    }
}

}  // namespace
