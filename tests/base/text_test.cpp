/*
 * Checks the text helpers through tables of cases, then FixedText and dateText, whose results are
 * texts of a set shape. textOrder compares bytes as unsigned values and lets the length decide
 * when one text is the beginning of the other. trimLeft and trimRight take off spaces and leave
 * tabs and code-0 bytes alone. The sv suffix on the literals matters: it keeps embedded code-0
 * bytes, where a plain char pointer would end at the first one.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/civil_date.h"
#include "base/fixed_text.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

struct OrderCase {
  std::string_view a, b;
  Order expected;
  const char* why;
};

// "ABD" beats "ABCZ" at the third byte, 68 against 67, although it is shorter. "\x80" is 128
// against 127; compared as signed chars it would be negative and the order would turn round.
constexpr OrderCase kOrderCases[] = {
    {"AB"sv, "ABC"sv, Order::kLess, "a beginning is smaller than the whole"},
    {"ABC"sv, "AB"sv, Order::kGreater, "the whole is greater than a beginning"},
    {"                  "sv, " "sv, Order::kGreater, "18 spaces are greater than one space"},
    {"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv, " "sv, Order::kLess,
     "18 bytes of code 0 are smaller than one space"},
    {"a"sv, "Z"sv, Order::kGreater, "lower case is greater than upper case"},
    {"\x80"sv, "\x7f"sv, Order::kGreater, "bytes compare as unsigned values"},
    {"\xff"sv, "A"sv, Order::kGreater, "byte 255 is the greatest"},
    {"ABD"sv, "ABCZ"sv, Order::kGreater, "the first differing pair decides"},
    {"FOO.ZIP"sv, "FOO.ZIP"sv, Order::kEqual, "same length and bytes"},
    {""sv, ""sv, Order::kEqual, "two empty texts"},
    {""sv, "\0"sv, Order::kLess, "empty is smaller than a code-0 byte"},
    {"A "sv, "A"sv, Order::kGreater, "a trailing space counts"},
};

TEST(TextOrderTest, ComparesBytewiseShorterFirst) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(textOrder(c.a, c.b), c.expected);
  }
}

struct TrimCase {
  std::string_view text, left, right;
  const char* why;
};

// The outermost byte decides whether a trim starts at all: in the tab row it is a tab on both
// sides, so neither trim changes the text.
constexpr TrimCase kTrimCases[] = {
    {"  ab  "sv, "ab  "sv, "  ab"sv, "spaces on both sides"},
    {"    "sv, ""sv, ""sv, "spaces only become empty"},
    {""sv, ""sv, ""sv, "empty stays empty"},
    {"\t a b \t"sv, "\t a b \t"sv, "\t a b \t"sv, "tabs stay and shield spaces"},
    {" \0 "sv, "\0 "sv, " \0"sv, "code-0 bytes stay"},
    {"a b"sv, "a b"sv, "a b"sv, "inner spaces stay"},
};

TEST(TrimTest, RemovesSpacesOnly) {
  for (const TrimCase& c : kTrimCases) {
    SCOPED_TRACE(c.why);
    // Both trims start from the original text, not one from the other's result, so the left result
    // still has its trailing spaces.
    EXPECT_EQ(trimLeft(c.text), c.left);
    EXPECT_EQ(trimRight(c.text), c.right);
  }
}

TEST(FixedTextTest, NeverAssignedHoldsCodeZero) {
  EXPECT_EQ(FixedText<1>().view(), "\0"sv);
  EXPECT_EQ(FixedText<3>().view(), "\0\0\0"sv);
  // The expected string is built from a count and a byte, which saves writing out twelve zero
  // escapes.
  EXPECT_EQ(FixedText<12>().view(), std::string(12, '\0'));
  EXPECT_EQ(FixedText<18>().view(), std::string(18, '\0'));
}

struct Width3Case {
  std::string_view source, expected;
  const char* why;
};

// The last row has a source of size 1, so its code-0 byte counts as content and the result is one
// code-0 byte and two spaces, unlike the three code-0 bytes of a field never assigned.
constexpr Width3Case kWidth3Cases[] = {
    {"5"sv, "5  "sv, "shorter: filled with spaces"},
    {"1234"sv, "123"sv, "longer: cut"},
    {"abc"sv, "abc"sv, "exact width"},
    {""sv, "   "sv, "empty: all spaces"},
    {"\0"sv, "\0  "sv, "a code-0 byte is copied, then spaces"},
};

TEST(FixedTextTest, Width3CutsAndFills) {
  for (const Width3Case& c : kWidth3Cases) {
    SCOPED_TRACE(c.why);
    FixedText<3> field;
    field.assign(c.source);
    EXPECT_EQ(field.view(), c.expected);
  }
}

TEST(FixedTextTest, ReassignmentReplacesEveryByte) {
  FixedText<3> field("abc");
  field.assign("x");
  EXPECT_EQ(field.view(), "x  "sv);
}

TEST(FixedTextTest, OtherWidthsCutAndFill) {
  EXPECT_EQ(FixedText<1>("AB").view(), "A"sv);
  EXPECT_EQ(FixedText<1>("").view(), " "sv);
  EXPECT_EQ(FixedText<12>("FOO.ZIP").view(), "FOO.ZIP     "sv);
  // The source has 16 bytes and the field takes the first 12, which here drops the whole
  // extension.
  EXPECT_EQ(FixedText<12>("VERYLONGNAME.ZIP").view(), "VERYLONGNAME"sv);
  EXPECT_EQ(FixedText<18>("FOO.ZIP").view(), "FOO.ZIP           "sv);
  EXPECT_EQ(FixedText<18>("ABCDEFGHIJKLMNOPQRST").view(), "ABCDEFGHIJKLMNOPQR"sv);
}

TEST(FixedTextTest, AssignFromAnotherWidthUsesAllItsBytes) {
  FixedText<18> wide;
  // The unassigned source counts as 12 bytes of content, so the fill begins at byte 13 and is six
  // spaces long.
  wide.assign(FixedText<12>());
  EXPECT_EQ(wide.view(), "\0\0\0\0\0\0\0\0\0\0\0\0      "sv)
      << "code-0 bytes of the never-assigned source are copied";
  wide.assign(FixedText<12>("FOO.ZIP"));
  EXPECT_EQ(wide.view(), "FOO.ZIP           "sv);
  FixedText<3> narrow;
  narrow.assign(FixedText<12>("12"));
  EXPECT_EQ(narrow.view(), "12 "sv);
}

TEST(FixedTextTest, ExchangeSwapsContents) {
  FixedText<12> a("FOO.ZIP");
  FixedText<12> b;
  // The exchange has to carry code-0 bytes like any others, so that the unassigned state moves to
  // the other field.
  a.exchange(b);
  EXPECT_EQ(a.view(), std::string(12, '\0'));
  EXPECT_EQ(b.view(), "FOO.ZIP     "sv);
}

// The view keeps its full 18 bytes, so a comparison with one space can tell a blank field
// (greater) from one never assigned (less).
TEST(FixedTextTest, ReadOutKeepsFillAndComparesAsText) {
  const FixedText<18> spaces("");
  EXPECT_EQ(spaces.view().size(), 18u);
  EXPECT_EQ(textOrder(spaces.view(), " "), Order::kGreater);
  EXPECT_EQ(textOrder(FixedText<18>().view(), " "), Order::kLess);
}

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
