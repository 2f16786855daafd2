#include "base/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/civil_date.h"
#include "base/failure.h"
#include "base/fixed_text.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

// The failure that `operation` throws; a test failure when it throws none.
Failure failureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no failure thrown";
  return {};
}

struct OrderCase {
  std::string_view a, b;
  Order expected;
  const char* why;
};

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

struct FindCase {
  std::string_view text, pattern;
  std::size_t expected;
  const char* why;
};

constexpr FindCase kFindCases[] = {
    {""sv, ""sv, 0, "an empty text holds not even the empty pattern"},
    {""sv, "a"sv, 0, "nothing in an empty text"},
    {"abc"sv, ""sv, 1, "the empty pattern in a non-empty text is at 1"},
    {"ab"sv, "abc"sv, 0, "a pattern longer than the text"},
    {"xabcabc"sv, "abc"sv, 2, "the first of two occurrences"},
    {"abc"sv, "abc"sv, 1, "the whole text"},
    {"abc"sv, "c"sv, 3, "at the last byte"},
    {"ABC"sv, "abc"sv, 0, "case differs"},
    {"at 2400 at 1200"sv, "at 1200"sv, 9, "a later occurrence"},
    {"a\0b"sv, "\0b"sv, 2, "code-0 bytes are ordinary bytes"},
};

TEST(FindTextTest, OneBasedPositionOrZero) {
  for (const FindCase& c : kFindCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(findText(c.text, c.pattern), c.expected);
  }
}

struct PartCase {
  std::string_view text;
  long count;
  std::string_view left, right;
  const char* why;
};

constexpr PartCase kPartCases[] = {
    {"abcde"sv, 0, ""sv, ""sv, "count 0 gives the empty text"},
    {"abcde"sv, 2, "ab"sv, "de"sv, "part of the text"},
    {"abcde"sv, 5, "abcde"sv, "abcde"sv, "count equal to the length"},
    {"abcde"sv, 32767, "abcde"sv, "abcde"sv, "count beyond the length"},
    {""sv, 3, ""sv, ""sv, "empty text"},
};

TEST(LeftRightTextTest, TakeAtMostCountBytes) {
  for (const PartCase& c : kPartCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(leftText(c.text, c.count), c.left);
    EXPECT_EQ(rightText(c.text, c.count), c.right);
  }
}

TEST(LeftRightTextTest, NegativeCountFails) {
  const Failure left = failureOf([] { leftText("abc", -1); });
  EXPECT_EQ(left.what, "text operation");
  EXPECT_EQ(left.reason, "leftText: negative count -1");
  const Failure right = failureOf([] { rightText("abc", -2); });
  EXPECT_EQ(right.what, "text operation");
  EXPECT_EQ(right.reason, "rightText: negative count -2");
}

struct MidCase {
  std::string_view text;
  long start, count;
  std::string_view expected;
  const char* why;
};

constexpr MidCase kMidCases[] = {
    {"abc"sv, 4, 1, ""sv, "start past the end gives the empty text"},
    {"abc"sv, 2, 32767, "bc"sv, "32767 takes the rest"},
    {"abc"sv, 1, 3, "abc"sv, "the whole text"},
    {"abc"sv, 2, 1, "b"sv, "one byte in the middle"},
    {"abc"sv, 3, 0, ""sv, "count 0"},
    {"abc"sv, 3, 5, "c"sv, "stops at the end of the text"},
    {""sv, 1, 1, ""sv, "empty text"},
    {"abc"sv, 100, 0, ""sv, "far past the end"},
};

TEST(MidTextTest, BytesFromOneBasedStart) {
  for (const MidCase& c : kMidCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(midText(c.text, c.start, c.count), c.expected);
  }
}

TEST(MidTextTest, StartBelowOneOrNegativeCountFails) {
  const Failure zeroStart = failureOf([] { midText("abc", 0, 1); });
  EXPECT_EQ(zeroStart.what, "text operation");
  EXPECT_EQ(zeroStart.reason, "midText: start 0 below 1");
  const Failure negativeCount = failureOf([] { midText("abc", 1, -1); });
  EXPECT_EQ(negativeCount.what, "text operation");
  EXPECT_EQ(negativeCount.reason, "midText: negative count -1");
}

struct TrimCase {
  std::string_view text, left, right;
  const char* why;
};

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
    EXPECT_EQ(trimLeft(c.text), c.left);
    EXPECT_EQ(trimRight(c.text), c.right);
  }
}

TEST(JoinTextTest, JoinsUpToTheTextLimit) {
  EXPECT_EQ(joinText("FOO"sv, ".ZIP"sv), "FOO.ZIP");
  EXPECT_EQ(joinText(""sv, "\0\x1b"sv), "\0\x1b"sv);
  const std::string half(kMaxTextLength - 1, 'x');
  EXPECT_EQ(joinText(half, "y").size(), kMaxTextLength);
}

TEST(JoinTextTest, ResultBeyondTheLimitFails) {
  const std::string full(kMaxTextLength, 'x');
  const Failure failure = failureOf([&] { joinText(full, "y"); });
  EXPECT_EQ(failure.what, "text operation");
  EXPECT_EQ(failure.reason, "joinText: result of 32768 bytes is longer than 32767");
}

TEST(ByteTextTest, SingleByteOfTheCode) {
  EXPECT_EQ(byteText(27), "\x1b"sv);
  EXPECT_EQ(byteText(0), "\0"sv);
  EXPECT_EQ(byteText(255), "\xff"sv);
}

TEST(ByteTextTest, CodeOutsideTheByteRangeFails) {
  const Failure high = failureOf([] { byteText(256); });
  EXPECT_EQ(high.what, "text operation");
  EXPECT_EQ(high.reason, "byteText: code 256 outside 0 to 255");
  const Failure low = failureOf([] { byteText(-1); });
  EXPECT_EQ(low.reason, "byteText: code -1 outside 0 to 255");
}

TEST(FixedTextTest, NeverAssignedHoldsCodeZero) {
  EXPECT_EQ(FixedText<1>().view(), "\0"sv);
  EXPECT_EQ(FixedText<3>().view(), "\0\0\0"sv);
  EXPECT_EQ(FixedText<12>().view(), std::string(12, '\0'));
  EXPECT_EQ(FixedText<18>().view(), std::string(18, '\0'));
}

struct Width3Case {
  std::string_view source, expected;
  const char* why;
};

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
  EXPECT_EQ(FixedText<12>("VERYLONGNAME.ZIP").view(), "VERYLONGNAME"sv);
  EXPECT_EQ(FixedText<18>("FOO.ZIP").view(), "FOO.ZIP           "sv);
  EXPECT_EQ(FixedText<18>("ABCDEFGHIJKLMNOPQRST").view(), "ABCDEFGHIJKLMNOPQR"sv);
}

TEST(FixedTextTest, AssignFromAnotherWidthUsesAllItsBytes) {
  FixedText<18> wide;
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
  a.exchange(b);
  EXPECT_EQ(a.view(), std::string(12, '\0'));
  EXPECT_EQ(b.view(), "FOO.ZIP     "sv);
}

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
