// Null pointers where a text, a buffer, a file or a task routine belongs: refused, never followed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "classes/arryobj.h"
#include "classes/stdstrm.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/polyini.h"
#include "mtask/mtask.h"
#include "tests/support/child.h"

namespace {

// The null pointer as a variable, so that no compiler check stops the call.
char* const none = nullptr;
// Carries the type std::FILE*, which a bare nullptr would not, so the call is made with a file
// argument.
std::FILE* const noFile = nullptr;

// A change of a String that must be refused, its text coming through unchanged.
object onKept(object (*change)(object)) {
  object s = poly::New(String, "kept");
  // Permanent, so that no collection during the change can release the String before its text is
  // compared below.
  makePerm(s);
  object rv = change(s);
  CHILD_CHECK(std::strcmp(pPtr<const char>(poly::Acc(s)), "kept") == 0);
  return rv;
}

// A fresh temporary file, open for reading and writing, so the null argument is the one thing left
// to refuse.
object overFile() { return poly::New(StdStrm, std::tmpfile()); }
object overArray(const char* mode) { return poly::New(Stream, poly::New(Array, 8, 1), mode); }

// One call and the exact handle it must answer. The failure value differs by operation: null,
// pNum(0), pNum(EOF) or minus one.
struct NullCase {
  const char* what;
  std::function<object()> call;
  object refused;  // the operation's failure value
};

// Building the table only stores the lambdas; the instances are made when a child runs one, after
// polyInit.
const NullCase cases[] = {
    {"New(String, null)", [] { return poly::New(String, none); }, nullptr},
    {"Set(String, null)", [] { return onKept([](object s) { return poly::Set(s, none); }); },
     nullptr},
    {"Add(String, null)", [] { return onKept([](object s) { return poly::Add(s, none); }); },
     nullptr},
    {"PutEl(Array, 0, null)", [] { return poly::PutEl(poly::New(Array, 4, 2), 0, none); }, nullptr},
    {"New(StdStrm, null)", [] { return poly::New(StdStrm, noFile); }, nullptr},
    {"Puts(StdStrm, null)", [] { return poly::Puts(overFile(), none); }, pNum(EOF)},
    {"Gets(StdStrm, null)", [] { return poly::Gets(overFile(), none, 8); }, nullptr},
    {"Read(StdStrm, null)", [] { return poly::Read(overFile(), none, 1, 4); }, pNum(0)},
    {"Write(StdStrm, null)", [] { return poly::Write(overFile(), none, 1, 4); }, pNum(0)},
    {"Print(StdStrm, null)", [] { return poly::Print(overFile(), none); }, pNum(-1)},
    {"Scan(StdStrm, null)", [] { return poly::Scan(overFile(), none); }, pNum(EOF)},
    {"Puts(Stream, null)", [] { return poly::Puts(overArray("w"), none); }, pMinusOne},
    {"Gets(Stream, null)", [] { return poly::Gets(overArray("r"), none, 8); }, nullptr},
    {"Read(Stream, null)", [] { return poly::Read(overArray("r"), none, 1, 4); }, pNum(0)},
    {"Write(Stream, null)", [] { return poly::Write(overArray("w"), none, 1, 4); }, pNum(0)},
    {"Print(Stream, null)", [] { return poly::Print(overArray("w"), none); }, pMinusOne},
    {"InstTask(null, 1)",
     [] {
       MTaskIni();
       // InstTask answers a number, wrapped by pNum to fit the table's handle type; a refusal is
       // 0.
       object rv = pNum(InstTask(nullptr, 1));
       // The refused routine must not have been entered as a task either.
       CHILD_CHECK(GetTask(nullptr) == nullptr);
       return rv;
     },
     pNum(0)},
};

TEST(NullArgument, IsRefusedWithTheOperationsFailureValue) {
  for (const NullCase& c : cases) {
    // A child per case: a null pointer that is followed ends that child alone, and the loop goes
    // on.
    ChildResult r = runChild([&c] {
      polyInit();
      object rv = c.call();
      // A wrong answer leaves the exit status at 0; the text written here is what fails the
      // comparison of r.err with "".
      if (rv != c.refused) std::fprintf(stderr, "answered %p", static_cast<void*>(rv));
    });
    EXPECT_TRUE(r.exited && r.exitCode == 0) << c.what << ": signal " << r.signal << " " << r.err;
    EXPECT_EQ(r.err, "") << c.what;
  }
}

}  // namespace
