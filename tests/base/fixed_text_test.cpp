/*
 * Pins the exact bytes of FixedText at widths 1, 3, 12 and 18. Two states that both look empty are
 * kept apart: a field never assigned holds code-0 bytes, while one assigned an empty text holds
 * spaces. The expected values spell out the whole field, so the cut and the fill are checked to
 * the last byte.
 */
#include "base/fixed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/text.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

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
  // The shorter text must not leave "bc" of the old value behind it.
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
  // The source is "12" and ten spaces, so the third byte is a space copied from it, not fill.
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
  // The 18 spaces begin with the one space and are longer, hence greater; code 0 already loses to
  // a space, 0 against 32, at the first byte.
  EXPECT_EQ(textOrder(spaces.view(), " "), Order::kGreater);
  EXPECT_EQ(textOrder(FixedText<18>().view(), " "), Order::kLess);
}

}  // namespace
}  // namespace qtally
