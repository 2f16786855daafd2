/*
 * Runs dateText over a table of dates and compares each result with a literal text in the order
 * month, day, year, where short parts are filled with zeros, so that the year 999 becomes "0999".
 */
#include "base/civil_date.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qtally {
namespace {

using namespace std::string_view_literals;

struct DateCase {
  CivilDate date;
  std::string_view expected;
  const char* why;
};

constexpr DateCase kDateCases[] = {
    {{1995, 1, 5}, "01-05-1995"sv, "month and day below 10 get a zero"},
    {{2024, 12, 31}, "12-31-2024"sv, "two-digit month and day"},
    {{2000, 10, 1}, "10-01-2000"sv, "day below 10 only"},
    {{999, 2, 29}, "02-29-0999"sv, "year kept to four digits"},
};

TEST(DateTextTest, MonthDayYear) {
  for (const DateCase& c : kDateCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(dateText(c.date), c.expected);
  }
}

}  // namespace
}  // namespace qtally
