/*
 * Checks how a call's date is taken from a log item and matched against today. A marker such as
 * "at 2400" in the item selects a tail of 39 or 40 bytes, whose first 8 bytes, less leading
 * spaces, overwrite the caller's date string; without a marker the string keeps its earlier value.
 * The match is then a plain search for that date inside the MM/DD/YY key, so short or empty dates
 * can match too. The tables pin each step by itself, and the last test runs them in sequence.
 */
#include "scan/call_date.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/civil_date.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

// Tails that begin with the call's date, one for each width: the last 39
// bytes of a four-digit-speed item, the last 40 of a five-digit one.
constexpr std::string_view kTail39 = "02/16/95 10:15  Jane Doe of Springfield";
// One more space after the time than in kTail39 makes the extra byte, so both tails begin with the
// same date and only the width tells them apart.
constexpr std::string_view kTail40 = "02/16/95 10:15   Jane Doe of Springfield";
// The expected dates depend on the exact widths: a tail one byte longer or shorter would move the
// cut and make the marker cases fail for the wrong reason.
static_assert(kTail39.size() == 39);
static_assert(kTail40.size() == 40);

// What the call date was before the item.
constexpr std::string_view kEarlierDate = "01/31/95";

struct TodayKeyCase {
  CivilDate date;
  std::string_view expected;
  const char* why;
};

// The key has a fixed width of 8 bytes with zeros filled in, and the century is dropped: 2000
// gives "00" and 2024 gives "24".
constexpr TodayKeyCase kTodayKeyCases[] = {
    {{1995, 2, 16}, "02/16/95"sv, "month and day get a leading zero"},
    {{1999, 12, 31}, "12/31/99"sv, "two-digit month and day stay as they are"},
    {{2000, 1, 5}, "01/05/00"sv, "the year 2000 gives 00"},
    {{2024, 11, 3}, "11/03/24"sv, "only the last two digits of the year"},
};

TEST(TodayKeyForTest, GivesMonthDayYearWithSlashes) {
  for (const TodayKeyCase& c : kTodayKeyCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(todayKeyFor(c.date), c.expected);
  }
}

// The item is kept in two pieces so that a row shows where the tail begins; an empty tail means
// that the item's own text lies within the width counted back from its end.
struct MarkerCase {
  std::string_view head, tail;  // the item is head followed by tail
  std::string_view expected;    // callDate afterwards
  const char* why;
};

// For the third row, the last 39 bytes of a 40-byte tail start at "2/16/95 10:15", so the first 8
// are "2/16/95 " with the trailing space. Leading spaces go only after the cut: "   2/16/95" is
// cut to "   2/16/" and becomes "2/16/". Where several markers occur in one item, table order
// decides and not position, which is what lets "at 12000" win over the "at 1200" inside it.
constexpr MarkerCase kMarkerCases[] = {
    {"Caller at 2400 "sv, kTail39, "02/16/95"sv,
     "a four-digit speed takes the date from the last 39 bytes"},
    {"Caller at 14400 "sv, kTail40, "02/16/95"sv,
     "a five-digit speed takes the date from the last 40 bytes"},
    {"Caller at 2400 "sv, kTail40, "2/16/95 "sv,
     "39 bytes of a 40-byte tail: the date loses its first digit and the "
     "space after it is kept"},
    {"Caller at 12000 "sv, kTail40, "02/16/95"sv,
     "\"at 12000\" holds \"at 1200\"; the later, 40-byte marker decides"},
    {"Caller at 24000 "sv, kTail40, "02/16/95"sv,
     "\"at 24000\" holds \"at 2400\"; the later, 40-byte marker decides"},
    {"Caller at 57600 "sv, kTail40, "02/16/95"sv, "the last marker of the table"},
    {"Caller at 14400 via at 2400 "sv, kTail40, "02/16/95"sv,
     "of two markers the one later in the table decides, wherever it lies"},
    {"Caller at 96000 "sv, kTail39, "02/16/95"sv,
     "a speed outside the table is read by the marker it begins with"},
    {" 2/16/95 at 2400"sv, ""sv, "2/16/95"sv,
     "an item shorter than its tail is its own tail; the leading space goes"},
    {"02/16/95 at 14400 Jane Doe of Springfld"sv, ""sv, "02/16/95"sv,
     "an item one byte shorter than its 40-byte tail"},
    {"Caller at 2400 "sv, " 2/16/95 10:15  Jane Doe of Springfield"sv, "2/16/95"sv,
     "a one-digit month after a space"},
    {"Caller at 2400 "sv, "   2/16/95 10:15 Jane Doe of Smithville"sv, "2/16/"sv,
     "only the first 8 bytes are taken, then their leading spaces go"},
    {"Caller at 2400 "sv, "          Jane Doe of Springfield   ABC"sv, ""sv,
     "a tail whose first 8 bytes are spaces gives an empty date"},
    {"CONNECT at 2400"sv, ""sv, "CONNECT "sv,
     "a tail without a date gives whatever it holds; trailing spaces stay"},
    {"Caller At 2400 "sv, kTail39, kEarlierDate, "a marker with a capital A is not recognised"},
    {"Caller at2400 "sv, kTail39, kEarlierDate, "the space inside the marker is part of it"},
    {"Caller at 300 "sv, kTail39, kEarlierDate, "a speed outside the table marks no connection"},
    {"Downloaded file: FOO.ZIP (Z)"sv, ""sv, kEarlierDate,
     "an item without a marker keeps the earlier date"},
};

TEST(ApplyConnectionMarkersTest, TakesTheDateFromTheMarkersTail) {
  for (const MarkerCase& c : kMarkerCases) {
    const std::string item = std::string(c.head) + std::string(c.tail);
    SCOPED_TRACE(testing::Message() << c.why << ": \"" << item << "\"");
    // Starting from an earlier date separates an untouched date from one set to empty: the row
    // whose tail opens with spaces must end as "", the rows without a marker as "01/31/95".
    std::string callDate(kEarlierDate);
    applyConnectionMarkers(item, callDate);
    EXPECT_EQ(callDate, c.expected);
  }
}

TEST(ApplyConnectionMarkersTest, EverySpeedOfTheTableIsRecognisedWithItsWidth) {
  struct Speed {
    std::string_view digits;
    std::size_t tailWidth;
  };
  constexpr Speed kSpeeds[] = {
      {"1200", 39},  {"2400", 39},  {"4800", 39},  {"9600", 39},  {"12000", 40},
      {"14400", 40}, {"16800", 40}, {"19200", 40}, {"21600", 40}, {"24000", 40},
      {"26400", 40}, {"28800", 40}, {"38400", 40}, {"57600", 40},
  };
  for (const Speed& speed : kSpeeds) {
    SCOPED_TRACE(speed.digits);
    // A marker read with the wrong width would start one byte early or late in the item, so the
    // date compared below would differ.
    const std::string_view tail = speed.tailWidth == 39 ? kTail39 : kTail40;
    const std::string item = "Caller at " + std::string(speed.digits) + " " + std::string(tail);
    std::string callDate(kEarlierDate);
    applyConnectionMarkers(item, callDate);
    EXPECT_EQ(callDate, "02/16/95");
  }
}

struct TodayCase {
  std::string_view callDate, todayKey;
  bool expected;
  const char* why;
};

// The call date is the piece searched for and the key is the text searched. "2/16/95" is found in
// "02/16/95" from its second byte, an empty date is found at once, and "2/16/95 " fails because
// nothing follows the year in the key.
constexpr TodayCase kTodayCases[] = {
    {"02/16/95"sv, "02/16/95"sv, true, "the same date"},
    {"02/17/95"sv, "02/16/95"sv, false, "another day"},
    {"02/16/94"sv, "02/16/95"sv, false, "another year"},
    {"2/16/95"sv, "02/16/95"sv, true, "a one-digit month lies inside today"},
    {"2/16/95"sv, "12/16/95"sv, true, "and inside December's key as well"},
    {""sv, "02/16/95"sv, true, "an empty date counts"},
    {"2/16/95 "sv, "02/16/95"sv, false, "a trailing space does not fit"},
    {"16/95"sv, "02/16/95"sv, true, "any piece of today counts"},
    {"02-16-95"sv, "02/16/95"sv, false, "dashes are not slashes"},
    {"02/16/1995"sv, "02/16/95"sv, false, "longer than the key"},
};

TEST(IsTodaysTest, CallDateMustOccurInTodayKey) {
  for (const TodayCase& c : kTodayCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(isTodays(c.callDate, c.todayKey), c.expected);
  }
}

// The tail is " 2/16/95 10:15  Jane Doe of Springfield", 39 bytes, so the date comes out as
// "2/16/95" without its space. That text lies in both "02/16/95" and "12/16/95", while "02/17/95"
// does not hold it.
TEST(CallDateTest, OneDigitMonthAfterASpaceIsTodayInTwoMonths) {
  std::string callDate;
  applyConnectionMarkers("Caller at 9600  2/16/95 10:15  Jane Doe of Springfield"sv, callDate);
  EXPECT_EQ(callDate, "2/16/95");
  EXPECT_TRUE(isTodays(callDate, todayKeyFor({1995, 2, 16})));
  EXPECT_TRUE(isTodays(callDate, todayKeyFor({1995, 12, 16})));
  EXPECT_FALSE(isTodays(callDate, todayKeyFor({1995, 2, 17})));
}

}  // namespace
}  // namespace qtally
