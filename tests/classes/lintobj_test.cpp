// LInt: texts of the 32-bit value, the shared buffer, Set and Acc, and Put to a stream.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classes/lintobj.h"
#include "tests/classes/classes.h"

namespace {

// A test-only stream: Puts collects the text and gives a chosen answer.
pClass<> Sink;
std::string sunk;
object sinkAnswer = nullptr;

object newSink(object instance) {
  pNewScope scope(Sink);
  makeInst(Sink, &instance);
  return instance;
}

object sinkPuts(object, const char* s) {
  sunk += s;
  return sinkAnswer;
}

void installSink() {
  pInstallClass(Sink, "Sink", 0, 0, {}, newSink, [] { addPFunc(Sink, poly::opPuts, sinkPuts); });
}

// Heirs whose LInt part lies in the first, second and third slot, {LInt},
// {BlankA, LInt} and {BlankA, BlankB, LInt}; the last answers ToStd itself.
// An heir's own variables are all ones: a routine that read them for the
// LInt part's would show.
pClass<> blankA, blankB;
pClass<> lintHeirs[3];
constexpr std::int32_t heirValue = 77;

template <int Slot>
object newHeir(object instance) {
  pNewScope scope(lintHeirs[Slot]);
  std::memset(makeInst(lintHeirs[Slot], &instance), 0xFF, 8);
  if (Slot >= 1) poly::New(blankA);
  if (Slot >= 2) poly::New(blankB);
  poly::New(LInt, heirValue);
  return instance;
}

template <pClass<>& Blank>
object newBlank(object instance) {
  pNewScope scope(Blank);
  makeInst(Blank, &instance);
  return instance;
}

object heirToStd(object) { return pObj(const_cast<char*>("the heir's own")); }

void installHeirs() {
  pInstallClass(blankA, "BlankA", 0, 0, {}, newBlank<blankA>, [] {});
  pInstallClass(blankB, "BlankB", 0, 0, {}, newBlank<blankB>, [] {});
  pInstallClass(lintHeirs[0], "LIntUp", 0, 8, {LInt}, newHeir<0>, [] {});
  pInstallClass(lintHeirs[1], "LIntTwoUp", 0, 8, {blankA, LInt}, newHeir<1>, [] {});
  pInstallClass(lintHeirs[2], "LIntThreeUp", 0, 8, {blankA, blankB, LInt}, newHeir<2>,
                [] { addPFunc(lintHeirs[2], poly::opToStd, heirToStd); });
}
[[maybe_unused]] auto* const env = installClasses({installSink, installHeirs});

std::string dec(object n) { return pPtr<const char>(poly::ToStd(n)); }
std::string hex(object n) { return pPtr<const char>(poly::ToAlt(n)); }

TEST(LInt, TextsOfTheThirtyTwoBitValue) {
  struct Case {
    std::int32_t v;
    const char* dec;
    const char* hex;
  } cases[] = {
      {0, "0", "0"},
      {-1, "-1", "ffffffff"},
      {INT32_MIN, "-2147483648", "80000000"},
      {INT32_MAX, "2147483647", "7fffffff"},
      {-255, "-255", "ffffff01"},
      {48879, "48879", "beef"},
  };
  for (const Case& c : cases) {
    object n = poly::New(LInt, c.v);
    EXPECT_EQ(dec(n), c.dec) << c.v;
    EXPECT_EQ(hex(n), c.hex) << c.v;
  }
}

// The texts are those of the C library's "%ld" and "%lx" for every digit
// count and sign, and a conversion leaves the buffer past its terminator.
TEST(LInt, TextsMatchTheFormattedOnesAcrossTheRange) {
  std::vector<std::int32_t> values = {INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX};
  for (std::int64_t p = 1; p <= INT32_MAX; p *= 10)
    for (std::int64_t d : {-1, 0, 1})
      for (std::int64_t s : {1, -1}) values.push_back(static_cast<std::int32_t>(s * (p + d)));
  for (std::int64_t p = 1; p <= INT32_MAX; p *= 16)
    for (std::int64_t d : {-1, 0, 1}) values.push_back(static_cast<std::int32_t>(p + d));
  std::uint32_t x = 12345;
  for (int i = 0; i < 2000; ++i)
    values.push_back(static_cast<std::int32_t>(x = x * 1664525u + 1013904223u));
  object n = poly::New(LInt, 0);
  char want[32];
  for (std::int32_t v : values) {
    poly::Set(n, v);
    std::snprintf(want, sizeof want, "%ld", static_cast<long>(v));
    ASSERT_EQ(dec(n), want) << v;
    std::snprintf(want, sizeof want, "%lx",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(v)));
    ASSERT_EQ(hex(n), want) << v;
  }
  poly::Set(n, -1234567890);
  const char* buf = pPtr<const char>(poly::ToStd(n));
  poly::Set(n, 7);
  poly::ToStd(n);
  EXPECT_EQ(std::string(buf, 12), std::string("7\0"
                                              "234567890\0",
                                              12));
}

TEST(LInt, ConversionsShareOneBufferThatTheLastOneFills) {
  object a = poly::New(LInt, 12);
  object b = poly::New(LInt, -34);
  object ra = poly::ToStd(a);
  object rb = poly::ToStd(b);
  EXPECT_EQ(ra, rb);
  EXPECT_STREQ(pPtr<const char>(ra), "-34");
  EXPECT_EQ(poly::ToAlt(a), ra);
  EXPECT_STREQ(pPtr<const char>(rb), "c");
}

TEST(LInt, SetChainsAndAccReachesTheValue) {
  object n = poly::New(LInt, 5);
  EXPECT_EQ(poly::Set(n, -7), n);
  auto* val = pPtr<std::int32_t>(poly::Acc(n));
  EXPECT_EQ(*val, -7);
  *val = 99;
  EXPECT_EQ(dec(n), "99");
  EXPECT_EQ(dec(poly::Set(poly::Set(n, 1), 2)), "2");
}

TEST(LInt, ItselfAsLIntFourBytesAndNoOtherConversion) {
  object n = poly::New(LInt, 3);
  EXPECT_EQ(poly::ToLInt(n), n);
  EXPECT_EQ(pVal(poly::GetESz(n)), 4);
  EXPECT_EQ(pToCharNA, 0);
  EXPECT_EQ(pToSIntNA, 0);
  EXPECT_EQ(pToUSIntNA, 0);
}

TEST(LInt, PutWritesTheDecimalTextAndReportsPutsFailure) {
  object sink = poly::New(Sink);
  sunk.clear();
  sinkAnswer = pNum(0);
  EXPECT_EQ(poly::Put(poly::New(LInt, -2147483647 - 1), sink), pMinusOne);
  EXPECT_EQ(sunk, "-2147483648");
  sinkAnswer = pMinusOne;
  EXPECT_EQ(poly::Put(poly::New(LInt, 8), sink), nullptr);
  EXPECT_EQ(sunk, "-21474836488");
}

// Every routine LInt answers runs on the heir's LInt part, wherever it lies:
// Set and ToLInt answer that part, the receiver they were handed.
TEST(LInt, HeirsReachTheirLIntPart) {
  for (int slot = 0; slot < 3; ++slot) {
    object h = poly::New(lintHeirs[slot]);
    object part = getAinst(LInt, h);
    ASSERT_NE(part, nullptr) << slot;
    EXPECT_EQ(*pPtr<std::int32_t>(poly::Acc(h)), heirValue) << slot;
    EXPECT_EQ(poly::Set(h, -5), part) << slot;
    EXPECT_EQ(poly::Acc(h), poly::Acc(part)) << slot;
    EXPECT_EQ(*pPtr<std::int32_t>(poly::Acc(part)), -5) << slot;
    EXPECT_EQ(hex(h), "fffffffb") << slot;
    EXPECT_EQ(poly::ToLInt(h), part) << slot;
    EXPECT_EQ(pVal(poly::GetESz(h)), 4) << slot;
    if (slot < 2) {
      EXPECT_EQ(dec(h), "-5") << slot;
    }
  }
}

// Put takes LInt's own decimal text, not what ToStd answers for the
// receiver's class, and leaves that text in the shared buffer.
TEST(LInt, PutWritesTheDecimalTextEvenWhereAnHeirAnswersToStdItself) {
  object h = poly::New(lintHeirs[2]);
  EXPECT_EQ(dec(h), "the heir's own");
  object sink = poly::New(Sink);
  sunk.clear();
  sinkAnswer = pNum(1);
  const char* buffer = pPtr<const char>(poly::ToStd(poly::New(LInt, 0)));
  EXPECT_EQ(poly::Put(h, sink), pMinusOne);
  EXPECT_EQ(sunk, "77");
  EXPECT_STREQ(buffer, "77");
}

}  // namespace
