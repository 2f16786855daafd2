/*
 * Checks the two decimal texts of a Count, printForm for display and recordForm for records,
 * against one table of values. A single loop feeds each row to both functions, so the two forms
 * are held to the same digits, rounding and choice between fixed and scientific notation.
 */
#include "records/number_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qtally {
namespace {

using namespace std::string_view_literals;

// In these rows `print` is `record` with a space after it and, unless a minus sign already stands
// there, a space before it.
struct NumberCase {
  Count value;
  std::string_view print;
  std::string_view record;
  const char* why;
};

// In the reasons, n is the number of digits left after trailing zeros go and p the place of the
// point: 1000 has the digit 1, n = 1 and p = 4, so three zeros come back. Rounding comes before
// the choice of notation: 99999996 has eighth digit 6, carries to 1 with p = 9, and so prints as
// 1E+08.
constexpr NumberCase kNumberCases[] = {
    // The table of number texts, row by row.
    {0.0f, " 0 "sv, "0"sv, "zero is the single digit 0"},
    {3.0f, " 3 "sv, "3"sv, "one digit"},
    {12.0f, " 12 "sv, "12"sv, "two digits"},
    {1000.0f, " 1000 "sv, "1000"sv, "trailing zeros come back as p - n zeros"},
    {9999999.0f, " 9999999 "sv, "9999999"sv, "seven places before the point"},
    {10000000.0f, " 1E+07 "sv, "1E+07"sv, "eight places: scientific, no point"},
    {12345678.0f, " 1.234568E+07 "sv, "1.234568E+07"sv, "scientific, rounded to seven digits"},
    {0.5f, " .5 "sv, ".5"sv, "no zero before the point"},
    {0.0000001f, " .0000001 "sv, ".0000001"sv, "seven places after the point"},
    {0.00000015f, " 1.5E-07 "sv, "1.5E-07"sv,
     "eight places after the point: scientific with a minus exponent"},
    {-2.0f, "-2 "sv, "-2"sv, "minus in the sign position, none added"},

    // Rounding: half up on exact ties, the eighth digit deciding.
    {12345675.0f, " 1.234568E+07 "sv, "1.234568E+07"sv, "exact tie after an odd digit rounds up"},
    {12345665.0f, " 1.234567E+07 "sv, "1.234567E+07"sv,
     "exact tie after an even digit rounds up too (not half to even)"},
    {1234566.5f, " 1234567 "sv, "1234567"sv, "exact tie in the fraction rounds up"},
    {1234566.375f, " 1234566 "sv, "1234566"sv, "below the half rounds down"},
    {999999.96875f, " 1000000 "sv, "1000000"sv, "carry through all nines stays in fixed notation"},
    {99999996.0f, " 1E+08 "sv, "1E+08"sv, "carry through all nines raises the exponent"},
    {99999992.0f, " 9.999999E+07 "sv, "9.999999E+07"sv, "below the half keeps the nines"},

    // Values held in single precision that are not exact in decimal.
    {0.05f, " .05 "sv, ".05"sv, "digit 5 with p = -1: one zero after the point"},
    {123.4567f, " 123.4567 "sv, "123.4567"sv,
     "the binary error beyond seven digits is rounded away"},
    {0.1f, " .1 "sv, ".1"sv, "0.1 is not exact in binary"},
    {0.99999994f, " .9999999 "sv, ".9999999"sv, "largest float below 1 keeps its seven nines"},
    {0.0012345f, " .0012345 "sv, ".0012345"sv, "n - p of exactly 7 stays fixed"},
    {0.00123456f, " 1.23456E-03 "sv, "1.23456E-03"sv, "n - p of 8 needs scientific"},

    // Other edges.
    {-0.0f, " 0 "sv, "0"sv, "minus zero is not below 0"},
    {-0.5f, "-.5 "sv, "-.5"sv, "negative fraction"},
    {-12345678.0f, "-1.234568E+07 "sv, "-1.234568E+07"sv, "negative scientific"},
    {100.25f, " 100.25 "sv, "100.25"sv, "point inside the digits"},
    {1e38f, " 1E+38 "sv, "1E+38"sv, "two-digit exponent"},
    {1.4e-45f, " 1.401298E-45 "sv, "1.401298E-45"sv,
     "smallest float, exact digits far beyond seven"},
};

// EXPECT lets the remaining rows run after a mismatch, and the trace names the row by its reason.
TEST(NumberTextTest, PrintAndRecordForms) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(printForm(c.value), c.print);
    EXPECT_EQ(recordForm(c.value), c.record);
  }
}

}  // namespace
}  // namespace qtally
