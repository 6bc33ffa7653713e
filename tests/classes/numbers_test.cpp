// The number family's text to number: what std::atol answers, for every kind of text.
#include "classes/numbers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DecimalValue, AnswersWhatAtolAnswers) {
  // The last two texts put bytes above 127 before and after a digit, where char may be negative.
  const char* cases[] = {
      "",
      "0",
      "7",
      "1234",
      "007",
      "+42",
      "-42",
      "-0",
      "-",
      "+",
      "+-5",
      "-+5",
      " \t\n\v\f\r99",
      " - 5",
      "12abc",
      "1 2",
      "0x10",
      "2147483647",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "4294967296",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "99999999999999999999999",
      "-99999999999999999999999",
      "00000000000000000000000000012",
      "\x80\x35",  // a byte above 127, then the digit 5
      "5\xff",
  };
  // Expected values come from the platform's own atol at run time, so texts beyond the range of
  // long have no fixed answer here.
  for (const char* text : cases)
    EXPECT_EQ(decimalValue(text), std::atol(text)) << '"' << text << '"';
}

TEST(DecimalValue, EveryPassNumberOfTheDemo) {
  char buf[16];
  // A step of 7 shares no factor with 10, so last digits cycle through all ten: 0, 7, 4, 1, 8 and
  // so on.
  for (long v = 0; v < 2000000; v += 7) {
    std::snprintf(buf, sizeof buf, "%ld", v);
    // ASSERT ends the test at the first mismatch instead of reporting up to 285715 of them.
    ASSERT_EQ(decimalValue(buf), v) << buf;
  }
}

}  // namespace
