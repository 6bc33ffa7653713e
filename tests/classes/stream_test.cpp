// Stream over an I/O object: mode flags, refusals and indicators, UnGet, text mode, transfers.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "classes/arryobj.h"
#include "classes/dynobj.h"
#include "classes/stream.h"
#include "classes/string.h"
#include "core/install.h"
#include "tests/classes/classes.h"
#include "tests/support/child.h"
#include "tests/support/collect.h"

namespace {

// The New routines of the test classes: newBare makes an instance of C with
// no parts, newOverArray one whose one part is an Array of `bytes` bytes.
template <pClass<>* C>
object newBare(object instance) {
  pNewScope scope(*C);
  makeInst(*C, &instance);
  return instance;
}
template <pClass<>* C, std::uint16_t bytes>
object newOverArray(object instance) {
  pNewScope scope(*C);
  makeInst(*C, &instance);
  poly::New(Array, bytes, 1);
  return instance;
}

// Test-only I/O objects that lack Putc and Getc: Mute has neither; Masked
// is an Array whose Putc and Getc are masked.
pClass<> Mute;
pClass<> Masked;

// An Array whose own Putc and Getc change the case on the way: a stream
// over it must call them for every character, not move the bytes itself.
pClass<> Cased;
object casedPutc(object self, int c) {
  return poly::Putc(getAinst(Array, self), c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}
object casedGetc(object self) {
  object rv = poly::Getc(getAinst(Array, self));
  std::intptr_t c = pVal(rv);
  return c >= 'a' && c <= 'z' ? pNum(c - 'a' + 'A') : rv;
}

// An Array whose own Putc and Getc only pass each character on: a stream
// over it moves a character per call, where over a plain Array it moves the
// bytes itself. The two must not differ in anything a caller sees.
pClass<> Relay;
object relayPutc(object self, int c) { return poly::Putc(getAinst(Array, self), c); }
object relayGetc(object self) { return poly::Getc(getAinst(Array, self)); }

// An I/O object that notes what a stream hands it and gives the answers a
// test sets: its Putc answers from putAnswers in turn (then the byte it got),
// its Getc from getAnswers (then -1).
pClass<> Probe;
struct ProbeLog {
  std::vector<int> put;
  std::deque<object> putAnswers, getAnswers;
  object posAnswer = nullptr, setPosAnswer = nullptr;
  std::vector<std::int32_t> setPos;
  int clrErrs = 0;
} probe;

object next(std::deque<object>& answers, object otherwise) {
  if (answers.empty()) return otherwise;
  object a = answers.front();
  answers.pop_front();
  return a;
}
object probePutc(object, int c) {
  probe.put.push_back(c);
  return next(probe.putAnswers, pNum(c & 0xFF));
}
object probeGetc(object) { return next(probe.getAnswers, pMinusOne); }
object probeGetPos(object) { return probe.posAnswer; }
object probeSetPos(object, std::int32_t pos) {
  probe.setPos.push_back(pos);
  return probe.setPosAnswer;
}
object probeClrErr(object) {
  ++probe.clrErrs;
  return pMinusOne;
}

// An Array with a GetPos of its own: a stream asks it, until a bulk transfer
// has narrowed the stream's I/O object to the Array part that owns Putc or
// Getc, which answers from then on.
pClass<> Posed;
object posedGetPos(object) { return pNum(777); }

// A class built on Stream with a Puts of its own, which only counts its
// calls: what the heir's Stream part does must not come back through it.
pClass<object, const char*> Loud;
int loudPutsCalls = 0;
object newLoud(object instance, object io, const char* mode) {
  pNewScope scope(Loud);
  makeInst(Loud, &instance);
  poly::New(Stream, io, mode);
  return instance;
}
object loudPuts(object, const char*) {
  ++loudPutsCalls;
  return pNum(0);
}

void installTestObjects() {
  pInstallClass(Mute, "Mute", 0, 0, {}, newBare<&Mute>, [] {});
  pInstallClass(Masked, "Masked", 0, 0, {Array}, (newOverArray<&Masked, 8>), [] {
    addPNull(Masked, poly::opPutc);
    addPNull(Masked, poly::opGetc);
  });
  pInstallClass(Cased, "Cased", 0, 0, {Array}, (newOverArray<&Cased, 8>), [] {
    addPFunc(Cased, poly::opPutc, casedPutc);
    addPFunc(Cased, poly::opGetc, casedGetc);
  });
  pInstallClass(Probe, "Probe", 0, 0, {}, newBare<&Probe>, [] {
    addPFunc(Probe, poly::opPutc, probePutc);
    addPFunc(Probe, poly::opGetc, probeGetc);
    addPFunc(Probe, poly::opGetPos, probeGetPos);
    addPFunc(Probe, poly::opSetPos, probeSetPos);
    addPFunc(Probe, poly::opClrErr, probeClrErr);
  });
  pInstallClass(Posed, "Posed", 0, 0, {Array}, (newOverArray<&Posed, 8>),
                [] { addPFunc(Posed, poly::opGetPos, posedGetPos); });
  pInstallClass(Relay, "Relay", 0, 0, {Array}, (newOverArray<&Relay, 16>), [] {
    addPFunc(Relay, poly::opPutc, relayPutc);
    addPFunc(Relay, poly::opGetc, relayGetc);
  });
  pInstallClass(Loud, "Loud", 0, 0, {Stream}, newLoud,
                [] { addPFunc(Loud, poly::opPuts, loudPuts); });
}
[[maybe_unused]] auto* const env = installClasses({installTestObjects});

constexpr std::intptr_t errBit = 0x10, endBit = 0x20, inBit = 0x80, outBit = 0x100;

std::intptr_t val(object o) { return pVal(o); }
std::intptr_t stat(object s) { return pVal(poly::Stat(s)); }

// A stream over a fresh array of n bytes; `bytes` are the array's contents.
class OverArray : public ::testing::Test {
 protected:
  object open(const char* mode, std::uint16_t n = 16) {
    array_ = poly::New(Array, n, 1);
    return poly::New(Stream, array_, mode);
  }
  void load(std::initializer_list<int> content) {
    int i = 0;
    for (int b : content) bytes()[i++] = static_cast<byte>(b);
  }
  byte* bytes() { return pPtr<byte>(poly::Acc(array_)); }
  std::string text(std::size_t n) { return std::string(reinterpret_cast<char*>(bytes()), n); }
  std::intptr_t arrayPos() { return val(poly::GetPos(array_)); }
  object array_ = nullptr;
};

TEST(StreamModes, LettersAnywhereInTheModeSetTheFlags) {
  object a = poly::New(Array, 4, 1);
  struct Case {
    const char* mode;
    std::intptr_t flags;
  } cases[] = {{"r", 0x41}, {"w", 0x42},  {"r+", 0x43},  {"+", 0x43}, {"rt", 0x01},
               {"", 0x40},  {"tw", 0x02}, {"xyz", 0x40}, {"wr", 0x43}};
  for (const Case& c : cases) EXPECT_EQ(stat(poly::New(Stream, a, c.mode)), c.flags) << c.mode;
}

TEST_F(OverArray, StatShowsOutputStartedUntilSetPos) {
  object s = open("w");
  EXPECT_EQ(stat(s), 0x42);
  EXPECT_EQ(val(poly::Putc(s, 'a')), 'a');
  EXPECT_EQ(stat(s), 0x142);
  EXPECT_EQ(val(poly::SetPos(s, 0)), 1);
  EXPECT_EQ(stat(s), 0x42);
}

TEST_F(OverArray, ReadingAndWritingTakeTurnsThroughSetPos) {
  object s = open("+");
  poly::Putc(s, 'a');
  EXPECT_EQ(poly::Getc(s), pMinusOne);
  EXPECT_EQ(stat(s), 0x43 | outBit | errBit);
  poly::SetPos(s, 0);
  EXPECT_EQ(stat(s), 0x43);
  EXPECT_EQ(val(poly::Getc(s)), 'a');
  EXPECT_EQ(poly::Putc(s, 'b'), pMinusOne);
  EXPECT_EQ(stat(s), 0x43 | inBit | errBit);
  EXPECT_EQ(bytes()[1], 0);
}

// Every transfer against the stream's direction is refused with its own
// failure value, sets the error indicator and leaves the I/O object alone.
TEST_F(OverArray, TransfersAgainstTheModeAreRefused) {
  char buf[8] = "unused";
  object r = open("r");
  EXPECT_EQ(poly::Putc(r, 'x'), pMinusOne);
  EXPECT_EQ(poly::Puts(r, "x"), pMinusOne);
  EXPECT_EQ(poly::Write(r, "x", 1, 1), nullptr);
  EXPECT_EQ(poly::Print(r, "x"), pMinusOne);
  EXPECT_EQ(stat(r), 0x41 | errBit);
  object w = open("w");
  EXPECT_EQ(poly::Getc(w), pMinusOne);
  EXPECT_EQ(poly::Gets(w, buf, 8), nullptr);
  EXPECT_EQ(poly::Read(w, buf, 1, 1), nullptr);
  EXPECT_EQ(poly::UnGet(w, 'x'), pMinusOne);
  EXPECT_EQ(stat(w), 0x42 | errBit);
  EXPECT_STREQ(buf, "unused");
  EXPECT_EQ(arrayPos(), 0);
  EXPECT_EQ(bytes()[0], 0);
}

TEST_F(OverArray, NullArgumentsAndEmptyCountsAreRefused) {
  object s = open("+");
  struct Case {
    const char* what;
    object got, failure;
  };
  Case cases[] = {{"Puts", poly::Puts(s, nullptr), pMinusOne},
                  {"Gets", poly::Gets(s, nullptr, 4), nullptr},
                  {"Write ptr", poly::Write(s, nullptr, 1, 1), nullptr},
                  {"Write size", poly::Write(s, "ab", 0, 2), nullptr},
                  {"Read n", poly::Read(s, bytes(), 1, 0), nullptr},
                  {"Print", poly::Print(s, nullptr), pMinusOne}};
  for (const Case& c : cases) EXPECT_EQ(c.got, c.failure) << c.what;
  EXPECT_EQ(stat(s), 0x43 | errBit);
}

TEST_F(OverArray, AnIndicatorBlocksEverythingUntilClearedAsDocumented) {
  object s = open("+");
  poly::Getc(s);
  poly::Putc(s, 'x');  // refused: error indicator
  poly::SetPos(s, 2);  // away from 0 keeps the error
  EXPECT_EQ(stat(s), 0x43 | errBit);
  EXPECT_EQ(poly::Getc(s), pMinusOne);
  EXPECT_EQ(arrayPos(), 2);
  poly::SetPos(s, 0);
  EXPECT_EQ(stat(s), 0x43);

  EXPECT_EQ(poly::Puts(s, ""), pMinusOne);  // nothing written ends on -1
  EXPECT_EQ(stat(s), 0x43 | outBit | endBit);
  poly::SetPos(s, 3);  // clears end-of-data
  EXPECT_EQ(stat(s), 0x43);
  poly::Puts(s, "");
  EXPECT_EQ(poly::Putc(s, 'y'), pMinusOne);
  EXPECT_EQ(stat(s), 0x43 | outBit | endBit | errBit);
  EXPECT_EQ(poly::ClrErr(s), s);
  EXPECT_EQ(stat(s), 0x43);
  EXPECT_EQ(val(poly::Putc(s, 'y')), 'y');
  EXPECT_EQ(bytes()[3], 'y');
}

TEST_F(OverArray, UnGetHoldsOneCharacterForTheNextGetc) {
  object s = open("r");
  load({'a', 'b', 'c', 'd'});
  EXPECT_EQ(poly::UnGet(s, 'z'), pMinusOne);  // nothing read yet
  EXPECT_EQ(stat(s), 0x41 | errBit);
  poly::ClrErr(s);
  EXPECT_EQ(val(poly::Getc(s)), 'a');
  EXPECT_EQ(val(poly::UnGet(s, 'x')), 'x');
  EXPECT_EQ(val(poly::UnGet(s, -1)), 255);  // replaces, as 0 to 255
  EXPECT_EQ(val(poly::Getc(s)), 255);
  EXPECT_EQ(arrayPos(), 1);  // the I/O object was not asked
  EXPECT_EQ(val(poly::Getc(s)), 'b');
  EXPECT_EQ(val(poly::UnGet(s, 0)), 0);  // holds nothing
  EXPECT_EQ(val(poly::Getc(s)), 'c');
}

TEST_F(OverArray, PositionsAndBulkReadsDropTheHeldCharacter) {
  object s = open("r");
  load({'a', 'b', 'c', 'd', 'e'});
  poly::Getc(s);
  poly::UnGet(s, 'x');
  EXPECT_EQ(val(poly::GetPos(s)), 1);
  EXPECT_EQ(val(poly::Getc(s)), 'b');
  poly::UnGet(s, 'x');
  char buf[4] = {};
  EXPECT_EQ(val(poly::Read(s, buf, 1, 1)), 1);
  EXPECT_EQ(buf[0], 'c');
  poly::UnGet(s, 'x');
  EXPECT_EQ(poly::Gets(s, buf, 2), pObj(buf));
  EXPECT_STREQ(buf, "d");
  poly::UnGet(s, 'x');
  poly::SetPos(s, 4);
  EXPECT_EQ(val(poly::Getc(s)), 'e');
}

// Gets and Read take their bytes from the I/O object past a held character,
// which stays held for the next Getc.
TEST_F(OverArray, BulkReadsLeaveTheHeldCharacterForGetc) {
  object s = open("r");
  load({'a', 'b', 'c', 'd'});
  poly::Getc(s);
  poly::UnGet(s, 'x');
  char buf[4] = {};
  EXPECT_EQ(val(poly::Read(s, buf, 1, 1)), 1);
  EXPECT_EQ(buf[0], 'b');
  EXPECT_EQ(poly::Gets(s, buf, 2), pObj(buf));
  EXPECT_STREQ(buf, "c");
  EXPECT_EQ(val(poly::Getc(s)), 'x');
  EXPECT_EQ(val(poly::Getc(s)), 'd');
}

// A stream that reads and writes goes one way at a time: once it has
// written, every read is refused with its own failure value, and once it has
// read, every write; each refusal sets the error indicator and leaves the
// I/O object and the caller's buffer alone.
TEST_F(OverArray, EachTransferRefusesTheOtherDirection) {
  char buf[8];
  struct Case {
    const char* what;
    bool afterWriting;  // else after reading
    std::function<object(object)> run;
    object failure;
  } cases[] = {
      {"Getc", true, [](object s) { return poly::Getc(s); }, pMinusOne},
      {"UnGet", true, [](object s) { return poly::UnGet(s, 'u'); }, pMinusOne},
      {"Gets", true, [&](object s) { return poly::Gets(s, buf, 8); }, nullptr},
      {"Read", true, [&](object s) { return poly::Read(s, buf, 1, 4); }, pNum(0)},
      {"Putc", false, [](object s) { return poly::Putc(s, 'u'); }, pMinusOne},
      {"Puts", false, [](object s) { return poly::Puts(s, "uv"); }, pMinusOne},
      {"Write", false, [](object s) { return poly::Write(s, "uv", 1, 2); }, pNum(0)},
      {"Print", false, [](object s) { return poly::Print(s, "%s", "uv"); }, pMinusOne},
  };
  for (const Case& c : cases) {
    object s = open("+");
    load({'a', 'b', 'c'});
    std::memset(buf, 'x', sizeof buf);
    if (c.afterWriting)
      poly::Putc(s, 'A');
    else
      poly::Getc(s);
    EXPECT_EQ(c.run(s), c.failure) << c.what;
    EXPECT_EQ(stat(s), 0x43 | (c.afterWriting ? outBit : inBit) | errBit) << c.what;
    EXPECT_EQ(arrayPos(), 1) << c.what;
    EXPECT_EQ(text(3), c.afterWriting ? "Abc" : "abc") << c.what;
    EXPECT_EQ(buf[0], 'x') << c.what;
  }
}

// With max 1 or less there is no room for a character: nothing is read, the
// text is only its terminator, and the answer is null with end-of-data set,
// in raw and in text mode.
TEST_F(OverArray, GetsWithoutRoomForACharacterReadsNothing) {
  for (const char* mode : {"r", "rt"})
    for (std::int16_t max : {1, 0, -1, -32768}) {
      SCOPED_TRACE(std::string(mode) + " max " + std::to_string(max));
      object s = open(mode);
      load({'a', 'b'});
      char d[4] = "xyz";
      EXPECT_EQ(poly::Gets(s, d, max), nullptr);
      EXPECT_EQ(std::string(d, 3), std::string("\0yz", 3));
      EXPECT_EQ(stat(s), (mode[1] ? 0x01 : 0x41) | inBit | endBit);
      EXPECT_EQ(arrayPos(), 0);
    }
}

TEST_F(OverArray, PutsStopsWhereTheObjectRefuses) {
  object s = open("w");
  poly::SetPos(s, 0);
  EXPECT_EQ(poly::Puts(s, "abcdefghijklmnopqrst"), pMinusOne);
  EXPECT_EQ(text(16), "abcdefghijklmnop");
  EXPECT_EQ(stat(s), 0x42 | outBit | endBit);
  EXPECT_EQ(poly::GetPos(s), pMinusOne);
  EXPECT_EQ(stat(s), 0x42 | outBit | endBit | errBit);
}

TEST_F(OverArray, PutsAnswersTheLastCharacterWritten) {
  object s = open("w");
  EXPECT_EQ(val(poly::Puts(s, "hi!")), '!');
  EXPECT_EQ(text(4), std::string("hi!\0", 4));
}

TEST_F(OverArray, GetsReadsOneShortOfMaxAndAlwaysEndsTheText) {
  object s = open("r");
  load({'1'});
  char d[16];
  std::memset(d, 'x', sizeof d);
  EXPECT_EQ(poly::Gets(s, d, 15), pObj(d));
  EXPECT_EQ(std::string(d, 16), std::string("1\0\0\0\0\0\0\0\0\0\0\0\0\0\0x", 16));
  EXPECT_EQ(arrayPos(), 14);
  EXPECT_EQ(poly::Gets(s, d, 1), nullptr);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(stat(s), 0x41 | inBit | endBit);
}

TEST_F(OverArray, GetsStopsAfterALineFeedAndAtTheEnd) {
  object s = open("r", 7);
  load({'a', 'b', '\n', 'c', 'd', 'e', 'f'});
  char d[16];
  EXPECT_EQ(poly::Gets(s, d, 16), pObj(d));
  EXPECT_STREQ(d, "ab\n");
  EXPECT_EQ(poly::Gets(s, d, 16), nullptr);  // the end came first
  EXPECT_STREQ(d, "cdef");
  EXPECT_EQ(stat(s), 0x41 | inBit | endBit);
}

// A line stored over the array's own position moves it at every character,
// as the Array's Getc called character by character would see it.
TEST_F(OverArray, GetsOverTheArraysOwnPositionSeesEachChange) {
  object s = open("r");
  load({'a', 'b', 'c'});
  std::uint16_t* pos = arrayBytes(array_).curPos;
  EXPECT_EQ(poly::Gets(s, reinterpret_cast<char*>(pos), 3), nullptr);
  EXPECT_EQ(*pos, 'a');  // 'a' became the position, past the end: no 'b'
}

TEST_F(OverArray, TextModeWritesCarriageReturnBeforeLineFeed) {
  const char ab[] = {'a', '\n', 'b'};
  object s = open("wt");
  EXPECT_EQ(val(poly::Write(s, ab, 1, 3)), 3);
  EXPECT_EQ(text(4), "a\r\nb");
  EXPECT_EQ(val(poly::Putc(s, '\n')), '\n');
  EXPECT_EQ(val(poly::Puts(s, "c\n")), '\n');
  EXPECT_EQ(text(10), std::string("a\r\nb\r\nc\r\n\0", 10));
}

TEST_F(OverArray, TextModeDropsCarriageReturnsOnInput) {
  object s = open("rt");
  load({'a', '\r', '\n', 'b', 'c', '\r', 'd', '\r', '\n', 'e'});
  char d[8] = {};
  EXPECT_EQ(val(poly::Read(s, d, 2, 2)), 4);
  EXPECT_EQ(std::string(d, 4), "a\nbc");
  EXPECT_EQ(val(poly::Getc(s)), 'd');
  EXPECT_EQ(poly::Gets(s, d, 8), pObj(d));
  EXPECT_STREQ(d, "\n");
  EXPECT_EQ(val(poly::Getc(s)), 'e');
}

TEST_F(OverArray, WriteAndReadCountBytesUpToTheEnd) {
  const char six[] = "abcdef";
  object w = open("w", 4);
  EXPECT_EQ(val(poly::Write(w, six, 2, 3)), 4);
  EXPECT_EQ(text(4), "abcd");
  EXPECT_EQ(stat(w), 0x42 | outBit | endBit);
  object r = poly::New(Stream, array_, "r");
  char got[8] = {};
  EXPECT_EQ(val(poly::Read(r, got, 3, 2)), 0);  // the array's position is at its end
  poly::SetPos(r, 1);
  EXPECT_EQ(val(poly::Read(r, got, 3, 2)), 3);
  EXPECT_STREQ(got, "bcd");
  EXPECT_EQ(stat(r), 0x41 | inBit | endBit);
}

// A transfer that meets the array's end moves no byte beyond it: the
// array's position stays at its end, where the next byte goes once the
// array has grown.
TEST_F(OverArray, NoTransferMovesAByteBeyondTheArraysEnd) {
  const std::string twenty(20, 'w');
  char d[32] = {};
  struct Case {
    const char* what;
    const char* mode;
    std::function<object(object)> run;  // from position 0 until the array refuses
    object answer;
  } cases[] = {
      {"Putc", "w",
       [](object s) {
         for (int i = 0; i < 16; ++i) poly::Putc(s, 'w');
         return poly::Putc(s, 'w');
       },
       pMinusOne},
      {"Puts", "w", [&](object s) { return poly::Puts(s, twenty.c_str()); }, pMinusOne},
      {"Write", "w", [&](object s) { return poly::Write(s, twenty.data(), 1, 20); }, pNum(16)},
      {"Getc", "r",
       [](object s) {
         for (int i = 0; i < 16; ++i) poly::Getc(s);
         return poly::Getc(s);
       },
       pMinusOne},
      {"Gets", "r", [&](object s) { return poly::Gets(s, d, 32); }, nullptr},
      {"Read", "r", [&](object s) { return poly::Read(s, d, 1, 32); }, pNum(16)},
  };
  for (const Case& c : cases) {
    object s = open(c.mode);
    std::memset(bytes(), 'r', 16);
    EXPECT_EQ(c.run(s), c.answer) << c.what;
    EXPECT_EQ(stat(s) & endBit, endBit) << c.what;
    EXPECT_EQ(poly::ReSz(array_, 18), array_);
    EXPECT_EQ(arrayPos(), 16) << c.what;
    EXPECT_EQ(text(16), std::string(16, *c.mode)) << c.what;
  }
  EXPECT_EQ(std::string(d), std::string(16, 'r'));
}

TEST_F(OverArray, WriteOfAProductThatWrapsToZeroWritesNothing) {
  object s = open("w");
  std::string big(65536, 'q');
  EXPECT_EQ(val(poly::Write(s, big.data(), 256, 256)), 0);
  EXPECT_EQ(arrayPos(), 0);
  EXPECT_EQ(stat(s), 0x42 | outBit);
}

// The byte count of Write and Read is size x n modulo 65536; the product of
// two 16-bit counts was formed in int, which overflows (UBSan reports it).
TEST_F(OverArray, WriteAndReadCountTheFullProductModulo65536) {
  object w = open("w", 4);
  object a = array_;
  makePerm(a);
  char bytes[4] = {'x', 'y', 'z', 'w'};
  EXPECT_EQ(poly::Write(w, bytes, 65535, 65535), pNum(1));  // 65535^2 = 1 mod 65536
  object r = poly::New(Stream, a, "r");
  EXPECT_EQ(poly::SetPos(r, 0), pNum(1));
  char got[4] = {};
  EXPECT_EQ(poly::Read(r, got, 65535, 65535), pNum(1));
  EXPECT_EQ(got[0], 'x');
  poly::Kill(a);
}

TEST_F(OverArray, PrintFormatsThenWritesWithPuts) {
  object s = open("w");
  EXPECT_EQ(val(poly::Print(s, "%d-%s", 42, "x")), 4);
  EXPECT_EQ(text(5), std::string("42-x\0", 5));
  EXPECT_EQ(poly::Print(s, "%s", ""), pMinusOne);
  EXPECT_EQ(stat(s), 0x42 | outBit | endBit);
}

TEST_F(OverArray, PrintCutsATextLongerThanItsBuffer) {
  object s = open("w", 1024);
  EXPECT_EQ(val(poly::Print(s, "%s!", std::string(700, 'p').c_str())), 511);
  EXPECT_EQ(text(512), std::string(511, 'p') + '\0');
  EXPECT_EQ(arrayPos(), 511);
}

TEST_F(OverArray, PositionAnswersPassThrough) {
  object s = open("r", 4);
  EXPECT_EQ(val(poly::SetPos(s, 3)), 1);
  EXPECT_EQ(val(poly::GetPos(s)), 3);
  EXPECT_EQ(poly::SetPos(s, 9), nullptr);  // the array refuses with null: no indicator
  EXPECT_EQ(stat(s), 0x41);
  poly::Getc(s);
  EXPECT_EQ(poly::GetPos(s), pMinusOne);
  EXPECT_EQ(stat(s), 0x41 | inBit | errBit);
}

// A stream over the Probe: what the I/O object is handed and what of its
// answers comes back.
class OverProbe : public ::testing::Test {
 protected:
  void SetUp() override { probe = ProbeLog{}; }
  object open(const char* mode) {
    object io = poly::New(Probe);
    makePerm(io);
    return poly::New(Stream, io, mode);
  }
};

TEST_F(OverProbe, CharactersArriveSignExtendedAndAnswersComeBackUnchanged) {
  object s = open("w");
  probe.putAnswers = {pNum(4242), pNum(99), pNum(98), pNum(97)};
  EXPECT_EQ(poly::Putc(s, 0xFF), pNum(4242));
  EXPECT_EQ(poly::Puts(s, "\xFE\x80"), pNum(98));  // the answer to the last one
  const byte bytes[] = {0xFF, 0x7F};
  EXPECT_EQ(poly::Write(s, bytes, 1, 2), pNum(2));
  EXPECT_EQ(probe.put, (std::vector<int>{-1, -2, -128, -1, 0x7F}));
  EXPECT_EQ(stat(s), 0x42 | outBit);
}

// A refusal by the I/O object sets end-of-data; the stream then refuses
// (error indicator) without asking the object again.
TEST_F(OverProbe, TheObjectsRefusalEndsTheTransfer) {
  object w = open("w");
  probe.putAnswers = {pMinusOne};
  EXPECT_EQ(poly::Putc(w, 'a'), pMinusOne);
  EXPECT_EQ(stat(w), 0x42 | outBit | endBit);
  EXPECT_EQ(poly::Putc(w, 'b'), pMinusOne);
  EXPECT_EQ(stat(w), 0x42 | outBit | endBit | errBit);
  EXPECT_EQ(probe.put, std::vector<int>{'a'});

  object r = open("r");
  probe.getAnswers = {pNum('x')};
  EXPECT_EQ(poly::Getc(r), pNum('x'));
  EXPECT_EQ(poly::Getc(r), pMinusOne);  // the object has no more
  EXPECT_EQ(stat(r), 0x41 | inBit | endBit);
  probe.getAnswers = {pNum('y')};
  EXPECT_EQ(poly::Getc(r), pMinusOne);
  EXPECT_EQ(poly::UnGet(r, 'z'), pMinusOne);
  EXPECT_EQ(stat(r), 0x41 | inBit | endBit | errBit);
  EXPECT_EQ(probe.getAnswers.size(), 1u) << "asked after the end";
}

// In text mode a line feed goes out after a carriage return. Putc sends the
// line feed whatever became of the return; Puts and Write stop at the first
// refusal, and Write counts only the caller's bytes.
TEST_F(OverProbe, TextModeCarriageReturnsAndRefusals) {
  struct Case {
    const char* what;
    std::deque<object> answers;
    std::function<object(object)> run;
    object result;
    std::vector<int> sent;
  } cases[] = {
      {"Putc, return refused",
       {pMinusOne},
       [](object s) { return poly::Putc(s, '\n'); },
       pNum('\n'),
       {13, 10}},
      {"Puts, return refused",
       {pNum('a'), pMinusOne},
       [](object s) { return poly::Puts(s, "a\nb"); },
       pMinusOne,
       {'a', 13}},
      {"Write, return refused",
       {pNum('a'), pMinusOne},
       [](object s) { return poly::Write(s, "a\nb", 1, 3); },
       pNum(1),
       {'a', 13}},
      {"Write, line feed refused",
       {pNum('a'), pNum(13), pMinusOne},
       [](object s) { return poly::Write(s, "a\nb", 1, 3); },
       pNum(1),
       {'a', 13, 10}},
      {"Write, all taken",
       {},
       [](object s) { return poly::Write(s, "a\nb", 1, 3); },
       pNum(3),
       {'a', 13, 10, 'b'}},
  };
  for (Case& c : cases) {
    probe = ProbeLog{};
    probe.putAnswers = c.answers;
    object s = open("wt");
    EXPECT_EQ(c.run(s), c.result) << c.what;
    EXPECT_EQ(probe.put, c.sent) << c.what;
    EXPECT_EQ(stat(s) & (endBit | errBit), c.answers.empty() ? 0 : endBit) << c.what;
  }
}

// Read and Gets over an object of their own call its Getc once a byte and
// store the low byte of each answer; in text mode the byte after a carriage
// return takes its place, and Gets keeps a line feed and stops after it. The
// object's -1 ends either with end-of-data, and a Gets that ends so answers
// null; what came before stays stored.
TEST_F(OverProbe, ReadAndGetsCallGetcForEveryByte) {
  struct Case {
    const char* what;
    const char* mode;
    std::deque<object> answers;
    bool gets;             // else Read
    std::uint16_t room;    // Read's byte count, Gets's max
    std::intptr_t result;  // Read's count; for Gets 1 for d, 0 for null
    std::string stored;    // Read's bytes counted, Gets's text
    std::size_t left;      // answers not asked for
  } cases[] = {
      {"Read raw",
       "r",
       {pNum('a'), pNum(0x162), pNum('\r'), pNum('c'), pNum('d')},
       false,
       4,
       4,
       "ab\rc",
       1},
      {"Read text",
       "rt",
       {pNum('a'), pNum('\r'), pNum('\n'), pNum('\r'), pNum('c'), pNum('d')},
       false,
       3,
       3,
       "a\nc",
       1},
      {"Read to the end", "r", {pNum('a'), pNum('b')}, false, 4, 2, "ab", 0},
      {"Read text to the end", "rt", {pNum('a'), pNum('\r')}, false, 4, 1, "a", 0},
      {"Gets raw", "r", {pNum('a'), pNum('\r'), pNum('\n'), pNum('z')}, true, 8, 1, "a\r\n", 1},
      {"Gets text", "rt", {pNum('a'), pNum('\r'), pNum('\n'), pNum('z')}, true, 8, 1, "a\n", 1},
      {"Gets text to max",
       "rt",
       {pNum('a'), pNum('\r'), pNum('b'), pNum('c')},
       true,
       3,
       1,
       "ab",
       1},
      {"Gets to the end", "r", {pNum('a'), pNum(0x162)}, true, 8, 0, "ab", 0},
  };
  for (const Case& c : cases) {
    probe = ProbeLog{};
    probe.getAnswers = c.answers;
    object s = open(c.mode);
    char d[16];
    std::memset(d, 'x', sizeof d);
    if (c.gets) {
      object got = poly::Gets(s, d, static_cast<std::int16_t>(c.room));
      EXPECT_EQ(got, c.result ? pObj(d) : nullptr) << c.what;
      EXPECT_EQ(std::string(d), c.stored) << c.what;
    } else {
      EXPECT_EQ(val(poly::Read(s, d, 1, c.room)), c.result) << c.what;
      EXPECT_EQ(std::string(d, static_cast<std::size_t>(c.result)), c.stored) << c.what;
    }
    EXPECT_EQ(probe.getAnswers.size(), c.left) << c.what;
    EXPECT_EQ(stat(s) & (endBit | errBit), c.left ? 0 : endBit) << c.what;
  }
}

// GetPos and SetPos hand the object's answers back as they are: a negative
// position sets the error indicator, a refused SetPos end-of-data. SetPos
// hands on the full 32-bit position, and ClrErr clears the object too.
TEST_F(OverProbe, PositionsAndClrErrReachTheObject) {
  object s = open("r");
  probe.posAnswer = pNum(70000);
  EXPECT_EQ(poly::GetPos(s), pNum(70000));
  EXPECT_EQ(stat(s), 0x41);
  probe.posAnswer = pNum(-5);
  EXPECT_EQ(poly::GetPos(s), pNum(-5));
  EXPECT_EQ(stat(s), 0x41 | errBit);

  probe.setPosAnswer = pNum(7);
  EXPECT_EQ(poly::SetPos(s, 123456), pNum(7));
  EXPECT_EQ(stat(s), 0x41 | errBit);  // kept away from 0
  probe.setPosAnswer = pMinusOne;
  EXPECT_EQ(poly::SetPos(s, -2), pMinusOne);
  EXPECT_EQ(stat(s), 0x41 | errBit | endBit);
  EXPECT_EQ(probe.setPos, (std::vector<std::int32_t>{123456, -2}));

  EXPECT_EQ(poly::ClrErr(s), s);
  EXPECT_EQ(probe.clrErrs, 1);
  EXPECT_EQ(stat(s), 0x41);
}

TEST(StreamPrint, AFormattingFailureAnswersMinusOneAndSetsNoIndicator) {
  object s = poly::New(Stream, poly::New(Array, 16, 1), "w");
  EXPECT_EQ(poly::Print(s, "%ls", L"\u0100"), pMinusOne);  // no such character in this locale
  EXPECT_EQ(stat(s), 0x42);
}

// Putc and Getc ask the I/O object as given; a bulk transfer narrows the
// stream's object to the part that owns the routine, for good.
TEST(StreamOverParts, ABulkTransferKeepsThePartItFound) {
  object io = poly::New(Posed);
  makePerm(io);
  object s = poly::New(Stream, io, "w");
  EXPECT_EQ(poly::GetPos(s), pNum(777));
  EXPECT_EQ(poly::Putc(s, 'a'), pNum('a'));
  EXPECT_EQ(poly::GetPos(s), pNum(777));
  EXPECT_EQ(poly::Puts(s, "b"), pNum('b'));
  EXPECT_EQ(poly::GetPos(s), pNum(2));  // the Array part's own position
  EXPECT_EQ(poly::GetPos(io), pNum(777));
}

TEST(StreamOverParts, BulkTransfersFindTheRoutineInAPart) {
  object str = poly::New(String, "hello\nworld");
  object s = poly::New(Stream, str, "r");
  char d[16];
  EXPECT_EQ(poly::Gets(s, d, 16), pObj(d));
  EXPECT_STREQ(d, "hello\n");
  EXPECT_EQ(val(poly::Getc(s)), 'w');
}

TEST(StreamOverParts, AnObjectsOwnPutcAndGetcServeEveryCharacter) {
  object io = poly::New(Cased);
  makePerm(io);
  object w = poly::New(Stream, io, "w");
  EXPECT_EQ(val(poly::Puts(w, "AbC")), 'c');
  char d[8] = {};
  std::memcpy(d, pPtr<char>(poly::Acc(getAinst(Array, io))), 3);
  EXPECT_STREQ(d, "abc");
  object r = poly::New(Stream, io, "r");
  poly::SetPos(r, 0);  // one position for both streams, as in a pipe
  EXPECT_EQ(poly::Gets(r, d, 4), pObj(d));
  EXPECT_STREQ(d, "ABC");
  EXPECT_EQ(poly::Gets(r, d, 8), nullptr);  // the five zero bytes, then the end
  EXPECT_EQ(std::memcmp(d, "\0\0\0\0\0", 6), 0);
}

// Puts and Gets over a plain Array against the same over a Relay, which
// serves every character through a call: from several positions, with
// texts that fit, fill or overrun the rest, limits short of, at and past
// it, line feeds, and lines read into the Array's own bytes.
TEST(StreamOverParts, BulkTransfersOverAnArrayMatchACallPerCharacter) {
  object ios[] = {poly::New(Array, 16, 1), nullptr};
  makePerm(ios[0]);
  ios[1] = poly::New(Relay);
  makePerm(ios[1]);
  const char* texts[] = {"", "a", "wxyz", "w\nyz", "0123456789ABCDEFGHI"};
  const std::int16_t maxes[] = {-1, 0, 1, 2, 4, 5, 16};
  const std::uint16_t positions[] = {0, 3, 12, 15};
  auto run = [&](object io, const char* mode) {
    object w = poly::New(Stream, io, mode);
    makePerm(w);
    object r = poly::New(Stream, io, mode[1] == 't' ? "rt" : "r");
    makePerm(r);
    byte* bytes = pPtr<byte>(poly::Acc(getAinst(Array, io)));
    std::string seen;
    auto note = [&](std::intptr_t v) { seen += std::to_string(v) + ' '; };
    for (std::uint16_t pos : positions)
      for (const char* t : texts)
        for (std::int16_t max : maxes)
          for (int into = 0; into < 3; ++into) {
            std::memcpy(bytes, "abcdefgh\nijk\rmno", 16);
            note(val(poly::SetPos(w, pos)));
            note(val(poly::Puts(w, t)));
            note(stat(w));
            note(val(poly::GetPos(io)));
            poly::ClrErr(w);
            note(val(poly::SetPos(r, pos)));
            char own[20];
            std::memset(own, 'x', sizeof own);
            // A buffer of the caller's, or the Array's bytes from the
            // position on or from one before it.
            char* d = into == 0 ? own : reinterpret_cast<char*>(bytes) + pos - (into == 2 && pos);
            object got = poly::Gets(r, d, max);
            seen += got == pObj(d) ? "d " : got ? "? " : "null ";
            note(stat(r));
            note(val(poly::GetPos(io)));
            poly::ClrErr(r);
            seen.append(own, sizeof own).append(reinterpret_cast<char*>(bytes), 16) += '\n';
          }
    return seen;
  };
  for (const char* mode : {"w", "wt"}) {
    SCOPED_TRACE(mode);
    std::string direct = run(ios[0], mode), relayed = run(ios[1], mode);
    EXPECT_EQ(direct, relayed);
  }
}

// Print writes its text with the Stream's own Puts, on the Stream part of
// an heir, never through the heir's Puts; a Puts sent to the heir is its own.
TEST(StreamHeirs, PrintWritesWithTheStreamsOwnPuts) {
  object a = poly::New(Array, 8, 1);
  makePerm(a);
  object s = poly::New(Loud, a, "w");
  makePerm(s);
  loudPutsCalls = 0;
  EXPECT_EQ(val(poly::Print(s, "%d!", 42)), 3);
  EXPECT_EQ(loudPutsCalls, 0);
  EXPECT_EQ(std::string(pPtr<char>(poly::Acc(a)), 4), std::string("42!\0", 4));
  EXPECT_EQ(stat(s), 0x142);
  EXPECT_EQ(poly::Puts(s, "x"), pNum(0));
  EXPECT_EQ(loudPutsCalls, 1);
  poly::Kill(s);
  poly::Kill(a);
}

// A stream is an ordinary instance: one that nobody uses is released, one
// made permanent stays, and neither takes its I/O object with it.
TEST(StreamLife, AStreamNobodyUsesIsReleasedAndItsObjectStays) {
  object a = poly::New(Array, 4, 1);
  makePerm(a);
  object kept = poly::New(Stream, a, "w");
  makePerm(kept);
  object s = poly::New(Stream, a, "r");
  collectUnused();
  EXPECT_FALSE(pAlive(s));
  EXPECT_TRUE(pAlive(kept));
  EXPECT_TRUE(pAlive(a));
  EXPECT_EQ(val(poly::Putc(kept, 'k')), 'k');
  poly::Kill(kept);
  poly::Kill(a);
}

TEST(StreamOverParts, BulkTransfersRefuseAnObjectWithoutPutcOrGetc) {
  // Both kept from their creation on: each is used only after many creations,
  // and under the stress setting every creation is an emergency pass.
  object ios[] = {poly::New(Mute), nullptr};
  makePerm(ios[0]);
  ios[1] = poly::New(Masked);
  makePerm(ios[1]);
  for (object io : ios) {
    object w = poly::New(Stream, io, "w");
    EXPECT_EQ(poly::Puts(w, "ab"), pMinusOne);
    EXPECT_EQ(poly::Write(poly::New(Stream, io, "w"), "ab", 1, 2), nullptr);
    EXPECT_EQ(poly::Print(poly::New(Stream, io, "w"), "ab"), pMinusOne);
    EXPECT_EQ(stat(w), 0x42 | errBit);
    char d[8] = "same";
    object r = poly::New(Stream, io, "r");
    EXPECT_EQ(poly::Gets(r, d, 8), nullptr);
    EXPECT_EQ(poly::Read(poly::New(Stream, io, "r"), d, 1, 2), nullptr);
    EXPECT_STREQ(d, "same");
    EXPECT_EQ(stat(r), 0x41 | errBit);
  }
}

// Putc, Getc, GetPos, SetPos and ClrErr call the I/O object's operation as
// any caller does: one the object lacks ends the process as it would there.
TEST(StreamOverParts, AnOperationTheObjectLacksFailsAsAnyMissingOperation) {
  struct Case {
    const char* what;
    void (*use)(object stream);
  } cases[] = {
      {"Putc", [](object s) { poly::Putc(s, 'a'); }},
      {"Getc", [](object s) { poly::Getc(s); }},
      {"GetPos", [](object s) { poly::GetPos(s); }},
      {"SetPos", [](object s) { poly::SetPos(s, 0); }},
      {"ClrErr", [](object s) { poly::ClrErr(s); }},
  };
  for (const Case& c : cases) {
    ChildResult r = runChild([&c] { c.use(poly::New(Stream, poly::New(Mute), "+")); });
    EXPECT_TRUE(aborted(r)) << c.what;
    EXPECT_EQ(r.err, "Bad Alias for polymorph function") << c.what;
  }
}

}  // namespace
