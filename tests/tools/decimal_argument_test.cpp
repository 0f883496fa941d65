/*
 * Checks decimalArgument against a table of texts. Leading blanks and a sign are accepted, reading
 * stops at the first character that is no digit, so 40ms gives 40, and text without digits gives
 * 0.
 */
#include "decimal_argument.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// atoi's value for every number in int's range; beyond it the nearest limit.
TEST(DecimalArgument, ReadsAsAtoiAndSaturatesBeyondInt) {
  // The rows sit on each limit and one step past it.
  const struct {
    const char* text;
    int expected;
  } kCases[] = {
      {"9100", 9100},
      {"0", 0},
      {"  25", 25},
      {"+7", 7},
      {"-3", -3},
      {"40ms", 40},
      {"", 0},
      {"fast", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", INT_MAX},
      {"-2147483649", INT_MIN},
      {"99999999999", INT_MAX},
      {"999999999999999999999999", INT_MAX},
      {"-999999999999999999999999", INT_MIN},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decimalArgument(c.text), c.expected);
  }
}

}  // namespace
