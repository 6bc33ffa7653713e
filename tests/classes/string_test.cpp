// String: New, Set, Add, Get and Put, the inherited character operations, and the length limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "classes/arryobj.h"
#include "classes/dynobj.h"
#include "classes/stdstrm.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "platform/heap.h"
#include "tests/classes/classes.h"
#include "tests/support/collect.h"

namespace {

[[maybe_unused]] auto* const env = installClasses();

std::intptr_t len(object s) { return pVal(poly::GetSz(s)); }
std::intptr_t storage(object s) { return pVal(poly::GetNel(s)); }
const char* text(object s) { return pPtr<const char>(poly::Acc(s)); }
std::string bytes(object s) { return std::string(text(s), storage(s)); }
const byte* base(object array) { return pPtr<const byte>(poly::Acc(array)); }

// A temporary file with the given contents, read from the start.
class Lines : public ::testing::Test {
 protected:
  void TearDown() override {
    if (f_) std::fclose(f_);
  }
  object stream(const std::string& contents) {
    f_ = std::tmpfile();
    std::fputs(contents.c_str(), f_);
    std::rewind(f_);
    // Kept for the whole test: under the collector's stress setting a stream
    // nobody uses across a few creations would be released.
    object in = poly::New(StdStrm, f_);
    makePerm(in);
    return in;
  }
  std::string rest() {
    char buf[256] = {};
    return std::fgets(buf, sizeof buf, f_) ? buf : "";
  }
  std::FILE* f_ = nullptr;
};

TEST(String, NewHoldsTheTextAndItsZero) {
  object e = poly::New(String, "");
  EXPECT_EQ(len(e), 0);
  EXPECT_EQ(bytes(e), std::string(1, '\0'));
  object s = poly::New(String, "Hello");
  EXPECT_EQ(len(s), 5);
  EXPECT_EQ(bytes(s), std::string("Hello", 6));
}

TEST(String, SetReplacesTheTextLongerOrShorter) {
  object s = poly::New(String, "middle");
  for (const char* t : {"a much longer text", "", "short"}) {
    EXPECT_EQ(poly::Set(s, t), s);
    EXPECT_EQ(len(s), static_cast<std::intptr_t>(std::strlen(t)));
    EXPECT_EQ(bytes(s), std::string(t, std::strlen(t) + 1));
  }
}

TEST(String, SetFromItsOwnText) {
  object s = poly::New(String, "abcdef");
  poly::Set(s, text(s) + 2);
  EXPECT_STREQ(text(s), "cdef");
  EXPECT_EQ(len(s), 4);
}

TEST(String, AddOfItsOwnText) {
  object s = poly::New(String, "abc");
  EXPECT_EQ(poly::Add(s, text(s)), s);
  EXPECT_EQ(len(s), 6);
  EXPECT_EQ(bytes(s), std::string("abcabc", 7));
}

TEST(String, AddAppendsAndChains) {
  object s = poly::New(String, "Hello World!");
  EXPECT_EQ(poly::Add(s, " Still here ok"), s);
  EXPECT_EQ(poly::Add(poly::Add(s, "."), ""), s);
  EXPECT_EQ(len(s), 27);
  EXPECT_EQ(bytes(s), std::string("Hello World! Still here ok.", 28));
}

TEST(String, AddOfNothingGivesNewStorage) {
  object s = poly::New(String, "same");
  const char* before = text(s);
  poly::Add(s, "");
  EXPECT_NE(text(s), before);
  EXPECT_STREQ(text(s), "same");
  EXPECT_EQ(len(s), 4);
}

TEST(String, SetAndAddStartTheCharacterPositionAgain) {
  object s = poly::New(String, "xyz");
  EXPECT_EQ(pVal(poly::Getc(s)), 'x');
  EXPECT_EQ(pVal(poly::Getc(s)), 'y');
  poly::Set(s, "pq");
  EXPECT_EQ(pVal(poly::Getc(s)), 'p');
  poly::Add(s, "r");
  EXPECT_EQ(pVal(poly::Getc(s)), 'p');
}

TEST(String, InheritedGetcReadsTheTextThenItsZeroThenTheEnd) {
  object s = poly::New(String, "ab");
  EXPECT_EQ(pVal(poly::Getc(s)), 'a');
  EXPECT_EQ(pVal(poly::Getc(s)), 'b');
  EXPECT_EQ(pVal(poly::Getc(s)), 0);
  EXPECT_EQ(poly::Getc(s), pMinusOne);
  EXPECT_EQ(poly::SetPos(s, 1), pNum(1));
  EXPECT_EQ(pVal(poly::Putc(s, 'B')), 'B');
  EXPECT_STREQ(text(s), "aB");
  EXPECT_EQ(storage(s), 3);
  EXPECT_EQ(pVal(poly::GetESz(s)), 1);
}

// The no-op ClrErr is Array's: it runs on the string's Array part, which it
// answers, and leaves the position and the text as they were.
TEST(String, InheritedClrErrAnswersTheArrayPartAndChangesNothing) {
  object s = poly::New(String, "abc");
  poly::Getc(s);
  EXPECT_EQ(poly::ClrErr(s), getAinst(Array, s));
  EXPECT_EQ(pVal(poly::GetPos(s)), 1);
  EXPECT_EQ(bytes(s), std::string("abc", 4));
}

// Put and Get over a Stream on an Array, the demo's way: Put writes the text
// without its zero, Get reads a line of at most the stored length. A Stream
// answers -1 to Puts of an empty text and null to Gets into one byte, so an
// empty string's Put and Get both answer null.
TEST(String, PutAndGetOverAStreamOnAnArray) {
  object buffer = poly::New(Array, 16, 1);
  makePerm(buffer);
  object io = poly::New(Stream, buffer, "r+");
  makePerm(io);
  EXPECT_EQ(poly::Put(poly::New(String, "line\nrest"), io), pMinusOne);
  EXPECT_EQ(std::memcmp(base(buffer), "line\nrest\0", 10), 0);
  poly::SetPos(io, 0);
  object got = poly::New(String, "123456789");
  EXPECT_EQ(poly::Get(got, io), pMinusOne);
  EXPECT_EQ(bytes(got), std::string("line\n\0"
                                    "789\0",
                                    10));
  EXPECT_EQ(len(got), 9);
  EXPECT_EQ(pVal(poly::GetPos(buffer)), 5);

  object empty = poly::New(String, "");
  EXPECT_EQ(poly::Put(empty, io), nullptr);
  EXPECT_EQ(pVal(poly::GetPos(buffer)), 5);
  EXPECT_EQ(poly::Get(empty, io), nullptr);
  EXPECT_EQ(pVal(poly::GetPos(buffer)), 5);
  EXPECT_EQ(bytes(empty), std::string(1, '\0'));
}

TEST(String, AddAppendsAtTheStoredLengthNotAtTheFirstZero) {
  object s = poly::New(String, "abcde");
  pPtr<char>(poly::Acc(s))[2] = 0;
  poly::Add(s, "XY");
  EXPECT_EQ(len(s), 7);
  EXPECT_EQ(bytes(s), std::string("ab\0\0\0XY\0", 8));
}

TEST(String, AddCopiesNoMoreThanTheStoredTextWhenItsZeroIsOverwritten) {
  object s = poly::New(String, "abc");
  poly::SetPos(s, 3);
  poly::Putc(s, 'Z');  // over the terminator
  poly::Add(s, "d");
  EXPECT_EQ(bytes(s), std::string("abcd\0", 5));
}

TEST_F(Lines, GetReadsAtMostTheStoredLengthAndLeavesTheRest) {
  object in = stream("hello world\nnext\n");
  object s = poly::New(String, "12345");
  EXPECT_EQ(poly::Get(s, in), pMinusOne);
  EXPECT_EQ(bytes(s), std::string("hello", 6));
  EXPECT_EQ(rest(), " world\n");
}

TEST_F(Lines, GetOfAShorterLineKeepsTheLengthAndTheOldTail) {
  object in = stream("ab\n");
  object s = poly::New(String, "123456");
  EXPECT_EQ(poly::Get(s, in), pMinusOne);
  EXPECT_EQ(len(s), 6);
  EXPECT_EQ(bytes(s), std::string("ab\n\0"
                                  "56\0",
                                  7));
  EXPECT_EQ(poly::Get(s, in), nullptr);  // end of file
}

TEST_F(Lines, GetNeverWritesPastAStorageShrunkBelowTheLength) {
  object in = stream("abcdefgh\n");
  object s = poly::New(String, "1234567");
  poly::ReSz(s, 3);  // inherited: the storage shrinks, slen stays 7
  EXPECT_EQ(poly::Get(s, in), pMinusOne);
  EXPECT_EQ(bytes(s), std::string("ab\0", 3));
  EXPECT_EQ(rest(), "cdefgh\n");
}

TEST_F(Lines, GetOfAVeryLongStringStopsAtTheLargestLineSize) {
  std::string line(40000, 'q');
  object in = stream(line + "\n");
  object s = poly::New(String, std::string(40000, '-').c_str());
  EXPECT_EQ(poly::Get(s, in), pMinusOne);
  EXPECT_EQ(std::strlen(text(s)), 32766u);
  EXPECT_EQ(text(s)[32767], '-');
  EXPECT_EQ(len(s), 40000);
}

TEST_F(Lines, PutWritesTheTextAndReportsAFailingStream) {
  object out = stream("");
  EXPECT_EQ(poly::Put(poly::New(String, "line one\n"), out), pMinusOne);
  std::FILE* ro = std::fopen("/dev/null", "r");
  ASSERT_NE(ro, nullptr);
  object refusing = poly::New(StdStrm, ro);
  makePerm(refusing);  // as in stream(): the string's creation may come between
  EXPECT_EQ(poly::Put(poly::New(String, "x"), refusing), nullptr);
  std::fclose(ro);
  std::rewind(f_);
  EXPECT_EQ(rest(), "line one\n");
}

// A zero written over through the inherited Putc leaves a text that runs to
// the end of the storage. What lies past it is none of the string's: here
// the two bytes of the Dyn record after its block, and then the rounding
// tails, which are filled with junk first (released blocks of the size the
// records take are handed out again, zeroed only as far as asked).
TEST_F(Lines, PutWritesNoMoreThanTheStorageWhenItsZeroIsOverwritten) {
  for (const std::string& t : {std::string("abcd"), std::string(599, 'a')}) {
    void* junk[3];
    for (void*& b : junk) b = std::memset(heapAlloc(48), 'J', 48);
    for (void* b : junk) heapFree(b);
    object s = poly::New(String, t.c_str());
    makePerm(s);
    poly::SetPos(s, static_cast<std::int32_t>(t.size()));
    poly::Putc(s, 'Z');  // over the terminator
    pPtr<char>(poly::Acc(s))[storage(s)] = 'J';
    pPtr<char>(poly::Acc(s))[storage(s) + 1] = 'J';
    object out = stream("");
    EXPECT_EQ(poly::Put(s, out), pMinusOne);
    std::rewind(f_);
    std::string written;
    for (int c; (c = std::fgetc(f_)) != EOF;) written += static_cast<char>(c);
    EXPECT_EQ(written, t + "Z");
    std::fclose(f_);
    f_ = nullptr;
  }
}

TEST(String, TextsTooLongForOneBlockAreRefused) {
  std::string longest(dynMaxSize - 1, 'a');  // with its zero: the largest block
  object s = poly::New(String, longest.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(len(s), dynMaxSize - 1);
  EXPECT_EQ(text(s)[dynMaxSize - 1], 0);
  for (std::size_t n : {std::size_t{dynMaxSize}, std::size_t{65535}, std::size_t{70000}})
    EXPECT_EQ(poly::New(String, std::string(n, 'b').c_str()), nullptr) << n;

  object t = poly::New(String, "kept");
  EXPECT_EQ(poly::Set(t, std::string(65535, 'c').c_str()), nullptr);
  EXPECT_EQ(poly::Add(t, std::string(dynMaxSize - 4, 'd').c_str()), nullptr);
  EXPECT_EQ(bytes(t), std::string("kept", 5));
  EXPECT_EQ(poly::Add(t, std::string(dynMaxSize - 5, 'd').c_str()), t);
  EXPECT_EQ(len(t), dynMaxSize - 1);
}

// The storage that Set and Add replace goes with its Dyn part: at once when
// New made it, through the collector when an earlier Set or Add did (its
// registry entry may still be there).
TEST(String, ReplacedStorageIsReleased) {
  EXPECT_CHILD_PASSED(runChild([] {
    collectUnused();
    object s = poly::New(String, "abcd");
    makePerm(s);
    collectUnused();
    std::size_t inUse = heapInUse();
    for (const char* t : {"wxyz", "pqrs", "ab"}) poly::Set(s, t);
    poly::Add(s, "cd");
    collectUnused();
    CHILD_CHECK(std::strcmp(text(s), "abcd") == 0);
    CHILD_CHECK(heapInUse() == inUse && numInst == 0);
  }));
}

// The receiver of Set and Add is held while the replacement storage is made:
// when that allocation fails and the receiver is all the registry has, the
// emergency collection must not release it under the running routine (which
// would then copy from and write into a released record).
TEST(String, AStringIsNeverReleasedUnderItsOwnSetOrAdd) {
  const StorageChange changes[] = {
      {"String Set", [] { return poly::New(String, "abc"); },
       [](object s) { poly::Set(s, "a longer text"); }},
      {"String Add", [] { return poly::New(String, "abc"); },
       [](object s) { poly::Add(s, "def"); }},
  };
  for (const StorageChange& c : changes) {
    ChildResult r = changeWithFailingAllocation(c);
    EXPECT_TRUE(aborted(r)) << c.name;
    EXPECT_EQ(r.err, "Memory Allocation Error Timeout") << c.name;
  }
}

// With something else to release, the change goes on and the receiver is
// whole afterwards.
TEST(String, AnAddWhoseAllocationFailsGoesOnOnceGarbageIsFreed) {
  EXPECT_CHILD_PASSED(runChild([] {
    pStressCollect = false;  // its passes would release the garbage before the failure
    collectUnused();
    poly::New(Dyn, 100);  // garbage, older than the string
    object s = poly::New(String, "abc");
    heapFailAt(1, heapFailMode::once);
    poly::Add(s, "def");
    CHILD_CHECK(std::strcmp(pPtr<char>(poly::Acc(s)), "abcdef") == 0);
    CHILD_CHECK(numInst == 2);  // the string and its new storage's entry
  }));
}

}  // namespace
