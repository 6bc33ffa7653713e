// StdStrm over a real temporary file: positions, indicators, transfers and their results.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "classes/stdstrm.h"
#include "tests/classes/classes.h"
#include "tests/support/collect.h"

namespace {

[[maybe_unused]] auto* const env = installClasses();

std::intptr_t val(object o) { return pVal(o); }

TEST(StdStrm, AccGivesTheFileAndAFreshStreamReportsNothing) {
  object out = poly::New(StdStrm, stdout);
  EXPECT_EQ(pPtr<std::FILE>(poly::Acc(out)), stdout);
  EXPECT_EQ(val(poly::Stat(out)), 0);
}

TEST(StdStrm, StatCollectsTheErrorIndicator) {
  std::FILE* ro = std::fopen("/dev/null", "r");
  ASSERT_NE(ro, nullptr);
  object s = poly::New(StdStrm, ro);
  EXPECT_EQ(poly::Putc(s, 'x'), pMinusOne);
  EXPECT_EQ(val(poly::Stat(s)), 0x10);
  EXPECT_EQ(poly::Getc(s), pMinusOne);
  EXPECT_EQ(val(poly::Stat(s)), 0x30);
  // ClrErr and SetPos to 0 clear both indicators of the file, not what Stat saw.
  EXPECT_EQ(poly::ClrErr(s), s);
  EXPECT_FALSE(std::ferror(ro) || std::feof(ro));
  EXPECT_EQ(poly::Putc(s, 'x'), pMinusOne);
  EXPECT_EQ(poly::Getc(s), pMinusOne);
  EXPECT_EQ(poly::SetPos(s, 0), pNum(0));
  EXPECT_FALSE(std::ferror(ro) || std::feof(ro));
  EXPECT_EQ(val(poly::Stat(s)), 0x30);
  std::fclose(ro);
}

// Each failure comes back as the function gave it, widened with its sign:
// EOF and -1 as the all-ones -1, no items as 0, fgets's null as null.
TEST(StdStrm, FailuresComeBackAsTheFunctionsGaveThem) {
  std::FILE* ro = std::fopen("/dev/null", "r");
  ASSERT_NE(ro, nullptr);
  object s = poly::New(StdStrm, ro);
  char d[4] = "abc";
  int n = 0;
  EXPECT_EQ(poly::Puts(s, "x"), pMinusOne);
  EXPECT_EQ(poly::Print(s, "%d", 7), pMinusOne);
  EXPECT_EQ(poly::Write(s, "xy", 1, 2), pNum(0));
  EXPECT_EQ(poly::Read(s, d, 1, 2), pNum(0));
  EXPECT_EQ(poly::Gets(s, d, 4), nullptr);
  EXPECT_EQ(poly::Scan(s, "%d", &n), pMinusOne);
  EXPECT_EQ(val(poly::Stat(s)), 0x30);
  std::fclose(ro);
}

// Over a pipe, which has no positions: ftell's and fseek's -1 come back as
// -1, and SetPos to 0 answers 0 as rewind, which has no result of its own.
TEST(StdStrm, PositionsOverAPipeFailAsTheFunctionsDo) {
  std::FILE* p = popen("printf ab", "r");
  ASSERT_NE(p, nullptr);
  object s = poly::New(StdStrm, p);
  EXPECT_EQ(val(poly::Getc(s)), 'a');
  EXPECT_EQ(poly::GetPos(s), pMinusOne);
  EXPECT_EQ(poly::SetPos(s, 1), pMinusOne);
  EXPECT_EQ(poly::SetPos(s, 0), pNum(0));
  EXPECT_EQ(val(poly::Getc(s)), 'b');
  pclose(p);
}

// A StdStrm is an ordinary instance: one that nobody uses is released, and
// its file stays open, for the instance never owned it.
TEST(StdStrm, AnInstanceNobodyUsesIsReleasedAndItsFileStaysOpen) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  object s = poly::New(StdStrm, f);
  EXPECT_EQ(val(poly::Putc(s, 'a')), 'a');
  collectUnused();
  EXPECT_FALSE(pAlive(s));
  EXPECT_EQ(std::fputc('b', f), 'b');
  std::rewind(f);
  EXPECT_EQ(std::fgetc(f), 'a');
  EXPECT_EQ(std::fgetc(f), 'b');
  std::fclose(f);
}

// A StdStrm over a fresh temporary file holding `contents`, read from the start.
class OverFile : public ::testing::Test {
 protected:
  void SetUp() override {
    f_ = std::tmpfile();
    ASSERT_NE(f_, nullptr);
    s_ = poly::New(StdStrm, f_);
  }
  void TearDown() override { std::fclose(f_); }
  void holding(const std::string& contents) {
    std::fwrite(contents.data(), 1, contents.size(), f_);
    std::rewind(f_);
  }
  std::string all() {
    std::rewind(f_);
    std::string r;
    for (int c; (c = std::getc(f_)) != EOF;) r += static_cast<char>(c);
    return r;
  }
  std::FILE* f_ = nullptr;
  object s_ = nullptr;
};

TEST_F(OverFile, PositionsFollowTheFile) {
  holding("0123456789");
  EXPECT_EQ(val(poly::GetPos(s_)), 0);
  EXPECT_EQ(val(poly::SetPos(s_, 7)), 0);
  EXPECT_EQ(val(poly::GetPos(s_)), 7);
  EXPECT_EQ(val(poly::Getc(s_)), '7');
  EXPECT_NE(val(poly::SetPos(s_, -3)), 0);  // fseek fails
  EXPECT_EQ(val(poly::GetPos(s_)), 8);
  EXPECT_EQ(val(poly::SetPos(s_, 0)), 0);
  EXPECT_EQ(val(poly::Getc(s_)), '0');
}

TEST_F(OverFile, SetPosToZeroClearsTheFilesIndicatorsButStatKeepsThem) {
  holding("a");
  EXPECT_EQ(val(poly::Getc(s_)), 'a');
  EXPECT_EQ(poly::Getc(s_), pMinusOne);
  EXPECT_EQ(val(poly::Stat(s_)), 0x20);
  poly::SetPos(s_, 0);
  EXPECT_FALSE(std::feof(f_));
  EXPECT_EQ(val(poly::Stat(s_)), 0x20);
  poly::Getc(s_);
  poly::Getc(s_);
  EXPECT_EQ(poly::ClrErr(s_), s_);
  EXPECT_FALSE(std::feof(f_));
  EXPECT_EQ(val(poly::Stat(s_)), 0x20);  // nothing clears what Stat has seen
}

TEST_F(OverFile, CharactersAndPushBack) {
  EXPECT_EQ(val(poly::Putc(s_, 0x1FF)), 0xFF);  // as putc: the byte, 0 to 255
  EXPECT_EQ(val(poly::Putc(s_, 'b')), 'b');
  poly::SetPos(s_, 0);
  EXPECT_EQ(val(poly::Getc(s_)), 0xFF);
  EXPECT_EQ(poly::UnGet(s_, 0xFF), pMinusOne);  // arrives as -1, which ungetc refuses
  EXPECT_EQ(val(poly::UnGet(s_, 'q')), 'q');
  EXPECT_EQ(val(poly::Getc(s_)), 'q');
  EXPECT_EQ(val(poly::Getc(s_)), 'b');
}

TEST_F(OverFile, LinesGoThroughFputsAndFgets) {
  EXPECT_GE(val(poly::Puts(s_, "first line\nsecond\n")), 0);
  poly::SetPos(s_, 0);
  char d[8];
  EXPECT_EQ(poly::Gets(s_, d, 8), pObj(d));
  EXPECT_STREQ(d, "first l");
  EXPECT_EQ(poly::Gets(s_, d, 8), pObj(d));
  EXPECT_STREQ(d, "ine\n");
  EXPECT_EQ(poly::Gets(s_, d, 8), pObj(d));
  EXPECT_EQ(poly::Gets(s_, d, 8), nullptr);
}

TEST_F(OverFile, WriteAndReadCountWholeItems) {
  const char twelve[] = "abcdefghijkl";
  EXPECT_EQ(val(poly::Write(s_, twelve, 4, 3)), 3);
  EXPECT_EQ(all(), "abcdefghijkl");
  poly::SetPos(s_, 2);
  char got[16] = {};
  EXPECT_EQ(val(poly::Read(s_, got, 4, 3)), 2);  // ten bytes left: two whole items
  EXPECT_EQ(std::string(got, 10), "cdefghijkl");
}

TEST_F(OverFile, PrintAndScanHandTheirValuesOn) {
  EXPECT_EQ(val(poly::Print(s_, "%d %s %x\n", -12, "word", 255)), 12);
  EXPECT_EQ(all(), "-12 word ff\n");
  poly::SetPos(s_, 0);
  int n = 0, h = 0;
  char w[8] = {};
  EXPECT_EQ(val(poly::Scan(s_, "%d %7s %x", &n, w, &h)), 3);
  EXPECT_EQ(n, -12);
  EXPECT_STREQ(w, "word");
  EXPECT_EQ(h, 255);
  EXPECT_EQ(poly::Scan(s_, "%d", &n), pMinusOne);  // nothing left: EOF
}

}  // namespace
