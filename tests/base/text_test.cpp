#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qtally {
namespace {

using namespace std::string_view_literals;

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

}  // namespace
}  // namespace qtally
