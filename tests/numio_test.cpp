// The console's number rules at their boundaries.
#include "console/numio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using console::format_fixed;
using console::ReadStatus;

// One row of the printing table; guards tells which rule the row protects and is shown when the
// row fails.
struct PrintCase {
  double value;
  // A minimum, not a limit: shorter text is padded with spaces on the left, longer text widens the
  // field and is never cut.
  int width;
  int decimals;
  const char* expected;
  const char* guards;
};

// Rounding goes in two steps: first to 16 significant digits, then from those digits to the
// printed decimals, half away from zero. 0.35 is stored slightly below .35, but its 16 digits are
// 3500000000000000, so the dropped part is an exact half and 0.4 is printed.
const PrintCase print_cases[] = {
    {0.25, 12, 1, "         0.3", "a tie of the binary value goes away from zero (half-even gives 0.2)"},
    {0.35, 12, 1, "         0.4", "0.35 is stored below .35; its 16-digit form is a tie (the binary value gives 0.3)"},
    {500.25, 6, 1, " 500.3", "the height line's worked tie"},
    {28270.85, 6, 1, "28270.9", "a tie only in the 16-digit form, and a widened field"},
    {0.049999999999999996, 12, 1, "         0.1",
     "the 16-digit form 0.05000... rounds up although the value is below .05"},
    {123456789012345678.0, 12, 1, "123456789012345700.0", "digits beyond the 16th print as 0"},
    {-0.0, 12, 1, "         0.0", "negative zero has no minus sign"},
    {-0.04, 12, 1, "        -0.0", "a negative value that rounds to zero keeps its sign"},
    {-0.05, 12, 1, "        -0.1", "half away from zero for negative values"},
    {9.96, 6, 1, "  10.0", "a carry that adds an integer digit"},
    {99999.96, 6, 1, "100000.0", "a carry that widens the field"},
    {0.0, 6, 1, "   0.0", "zero"},
    {1e-300, 12, 1, "         0.0", "far below the last decimal"},
    {35786.0, 6, 1, "35786.0", "the height field widens to seven characters"},
    {3293.1796, 6, 1, "3293.2", "a field filled exactly"},
    {0.1, 9, 4, "   0.1000", "the first latitude label"},
    {89.9, 9, 4, "  89.9000", "the last latitude label"},
    {0.00005, 9, 4, "   0.0001", "a tie at the fourth decimal"},
    {-12.34565, 9, 4, " -12.3457", "a negative tie at the fourth decimal"},
    {std::numeric_limits<double>::infinity(), 6, 1, "   inf", "an infinite height"},
    {-std::numeric_limits<double>::infinity(), 6, 1, "  -inf", "a negative infinity"},
    {std::numeric_limits<double>::infinity(), 2, 1, "inf", "an infinity wider than its field"},
};

TEST(PrintingRule, BoundaryTable) {
  for (const PrintCase& c : print_cases) {
    EXPECT_EQ(format_fixed(c.value, c.width, c.decimals), c.expected) << c.guards;
  }
}

TEST(PrintingRule, LargestDoubleInFull) {
  // 309 integer digits, the point and one decimal make 311 characters: 16 digits from the value,
  // then 293 zeros.
  const std::string text = format_fixed(std::numeric_limits<double>::max(), 6, 1);
  EXPECT_EQ(text.size(), 311u);
  EXPECT_EQ(text, "1797693134862316" + std::string(293, '0') + ".0");
}

// Against the C library: the rule is printf's rounding applied to the
// 16-digit form (read back as a long double of at least 64 significant bits,
// the x87 format or a wider one, which keeps it on its side of every
// rounding boundary), except that a 16-digit form lying exactly on a
// boundary ("...5000") rounds away from zero. The magnitudes keep the last
// printed decimal within the 16 digits.
TEST(PrintingRule, AgreesWithPrintfOfTheSixteenDigitForm) {
  if (std::numeric_limits<long double>::digits < 64) {
    GTEST_SKIP() << "long double has " << std::numeric_limits<long double>::digits
                 << " significant bits: too few to hold the 16-digit form on its side of a boundary";
  }
  // The fixed seed repeats the same values on each run, so a failure can be reproduced.
  std::mt19937_64 random(20261222);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> magnitude(-6, 10);
  int ties = 0;
  for (int i = 0; i < 200000; ++i) {
    // Even indexes print one decimal, as the kilometre fields do, and odd ones four, as the
    // latitude labels do.
    const int decimals = i % 2 == 0 ? 1 : 4;
    double value = mantissa(random) * std::pow(10.0, magnitude(random));
    if (i % 4 == 0) {  // one decimal more than printed: ties come often
      // An index divisible by 4 is even, so decimals is 1 and scale 100: 12.3456 becomes 12.35,
      // whose final 5 is a tie.
      const double scale = std::pow(10.0, decimals + 1);
      value = std::round(value * scale) / scale;
    }
    char sixteen[40];
    // One digit before the point and 15 after it make the 16 significant digits of the rule.
    std::snprintf(sixteen, sizeof sixteen, "%.15e", value);
    std::string digits;
    for (const char* p = sixteen; *p != 'e'; ++p) {
      if (*p >= '0' && *p <= '9') digits += *p;
    }
    const int exp10 = std::atoi(std::strchr(sixteen, 'e') + 1);
    // For 12.35 the exponent is 1, so with one decimal last is 2: the digits 1, 2 and 3 are
    // printed and the dropped part begins with the 5.
    const int last = exp10 + decimals;  // index of the last printed digit
    // A negative index means that even the first dropped place lies above the leading digit, so
    // the value is less than half a unit and cannot be a tie; "0" stands for that.
    const std::string dropped = last + 1 >= 0 ? digits.substr(static_cast<std::size_t>(last + 1)) : "0";
    const bool tie = !dropped.empty() && dropped[0] == '5' && dropped.find_first_not_of('0', 1) == std::string::npos;
    long double decimal = std::strtold(sixteen, nullptr);
    if (tie) {
      ++ties;
      // The relative part, 1e-18, exceeds the spacing of a 64-bit significand, at most about
      // 1.1e-19 of the value, so the nudge is not rounded away.
      decimal += std::copysign(std::fabs(decimal) * 1e-18L + 1e-30L, decimal);  // just past the tie, away from zero
    }
    char expected[64];
    std::snprintf(expected, sizeof expected, "%12.*Lf", decimals, decimal);
    std::string want = expected;
    // Rounding to scale can leave -0.0, which printf shows with a minus sign and the printing rule
    // without one.
    if (value == 0.0) want = format_fixed(0.0, 12, decimals);
    EXPECT_EQ(format_fixed(value, 12, decimals), want) << sixteen;
  }
  // Makes sure that the tie branch was really exercised; without enough ties the test could pass
  // without checking the one place where the rule departs from printf.
  EXPECT_GT(ties, 1000);
}

struct ReadCase {
  const char* input;
  ReadStatus status;
  // Compared only when status is number; the other rows hold 0.0 as a filler.
  double value;
  // What must still be unread afterwards, which shows exactly how many characters the call took.
  const char* rest;
  const char* guards;
};

// The reader takes characters as long as they can continue a number and gives none back. In "8e+x"
// it takes "8e+", drops the unfinished exponent for the value 8 and leaves "x" to the next read. A
// number out of range is still a number: 1e999 reads as an infinity, not as an error.
const ReadCase read_cases[] = {
    {"8e", ReadStatus::number, 8.0, "", "an exponent without digits counts as none"},
    {"8e+", ReadStatus::number, 8.0, "", "the exponent letter and sign stay taken"},
    {"8e+x", ReadStatus::number, 8.0, "x", "the first character that does not fit stays"},
    {"-x", ReadStatus::not_a_number, 0.0, "x", "a sign alone is not a number, and stays taken"},
    {".5", ReadStatus::number, 0.5, "", "a number may begin with its point"},
    {"5.", ReadStatus::number, 5.0, "", "a number may end with its point"},
    {"+.e3", ReadStatus::not_a_number, 0.0, "e3", "no exponent letter before a digit"},
    {" \t\r\n\v\f42 7", ReadStatus::number, 42.0, " 7", "all six white-space characters, across lines"},
    {"", ReadStatus::end_of_input, 0.0, "", "no input"},
    {" \n\t\r\n", ReadStatus::end_of_input, 0.0, "", "white space alone"},
    {"1e999", ReadStatus::number, std::numeric_limits<double>::infinity(), "", "too large: an infinity"},
    {"-1e999", ReadStatus::number, -std::numeric_limits<double>::infinity(), "", "too large negative"},
    {"1e-400", ReadStatus::number, 0.0, "", "too small: 0"},
    {"4e-320", ReadStatus::number, 4e-320, "", "too small for a normal double: a denormal"},
    {"inf", ReadStatus::not_a_number, 0.0, "inf", "no infinity form"},
    {"nan", ReadStatus::not_a_number, 0.0, "nan", "no not-a-number form"},
    {"0x10", ReadStatus::number, 0.0, "x10", "no hexadecimal form"},
    {"12.5.3", ReadStatus::number, 12.5, ".3", "one point per number"},
    {"1e5e", ReadStatus::number, 1e5, "e", "one exponent per number"},
    {"E5", ReadStatus::not_a_number, 0.0, "E5", "an exponent cannot start a number"},
    {"--5", ReadStatus::not_a_number, 0.0, "-5", "one sign"},
    {"1,5", ReadStatus::number, 1.0, ",5", "no decimal comma"},
    {"+5", ReadStatus::number, 5.0, "", "a plus sign"},
    {"0.1000000000000000055511151231257827", ReadStatus::number, 0.1, "", "correct rounding of long digits"},
    {"2.4703282292062328e-324", ReadStatus::number, 4.9406564584124654e-324, "",
     "just above half the smallest denormal rounds up"},
};

TEST(ReadingRule, BoundaryTable) {
  for (const ReadCase& c : read_cases) {
    console::MemoryInput in(c.input);
    const console::ReadResult got = console::read_number(in);
    EXPECT_EQ(got.status, c.status) << c.guards;
    if (c.status == ReadStatus::number) {
      EXPECT_EQ(got.value, c.value) << c.guards;
    }
    // Checked for failed reads too, since the next answer starts from whatever they leave.
    EXPECT_EQ(in.rest(), c.rest) << c.guards;
  }
}

TEST(ReadingRule, NegativeZeroKeepsItsSign) {
  console::MemoryInput in("-0");
  // Comparing with -0.0 would also accept 0.0, so the sign bit is tested directly.
  EXPECT_TRUE(std::signbit(console::read_number(in).value));
}

TEST(ReadingRule, NulByteIsNotANumber) {
  // The explicit length keeps the view from ending at the NUL. The literal is split because "\05"
  // would be a single octal escape, not a NUL followed by a 5.
  console::MemoryInput in(
      std::string_view("\0"
                       "5",
                       2));
  EXPECT_EQ(console::read_number(in).status, ReadStatus::not_a_number);
  // The NUL is neither skipped as white space nor taken: both bytes remain.
  EXPECT_EQ(in.rest(), std::string_view("\0"
                                        "5",
                                        2));
}

TEST(ReadingRule, AtMost64CharactersForOneNumber) {
  // 70 digits: the first 64 are one number, the last 6 the next one.
  const std::string digits = std::string(64, '1') + "234567";
  console::MemoryInput in(digits);
  const console::ReadResult first = console::read_number(in);
  // text() gives the characters taken, which pins the cut at 64 where a rounded double could not.
  EXPECT_EQ(first.text(), std::string(64, '1'));
  EXPECT_EQ(first.value, std::strtod(std::string(64, '1').c_str(), nullptr));
  const console::ReadResult second = console::read_number(in);
  // The second number starts right at the 65th character, with no white space between the two.
  EXPECT_EQ(second.value, 234567.0);
}

TEST(ReadingRule, LimitCanCutAfterTheExponentLetter) {
  // The 64th character is the exponent letter: the exponent has no digits and
  // counts as none; its digits are left for the next answer.
  const std::string text = std::string(63, '1') + "e5";
  console::MemoryInput in(text);
  const console::ReadResult got = console::read_number(in);
  // The value is that of the 63 ones alone, not multiplied by 10^5, although the "e" has been
  // taken.
  EXPECT_EQ(got.value, std::strtod(std::string(63, '1').c_str(), nullptr));
  EXPECT_EQ(in.rest(), "5");
}

TEST(ReadingRule, SeveralAnswersOnOneLine) {
  // All four reads share one input. Each skips the white space before its number, and the last
  // finds only the line feed, so it reports the end of input.
  console::MemoryInput in("800 98\t1\n");
  EXPECT_EQ(console::read_number(in).value, 800.0);
  EXPECT_EQ(console::read_number(in).value, 98.0);
  EXPECT_EQ(console::read_number(in).value, 1.0);
  EXPECT_EQ(console::read_number(in).status, ReadStatus::end_of_input);
}

}  // namespace
