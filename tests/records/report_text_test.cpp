/*
 * Checks the helpers that turn counts and raw bytes into message text, each against literal
 * strings. The tests share no state, and the tables give every case a reason that is shown when it
 * fails.
 */
#include "records/report_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace qtally {
namespace {

using namespace std::string_view_literals;

TEST(ReportTextTest, NumbersGetACommaBetweenGroupsOfThree) {
  struct Case {
    std::uint64_t n;
    std::string_view expected;
    const char* why;
  };
  constexpr Case kCases[] = {
      {0, "0", "zero is one digit"},
      {999, "999", "three digits take no comma"},
      {1000, "1,000", "the fourth digit opens a group"},
      {1488, "1,488", "as the verdict shows a count"},
      {268435456, "268,435,456", "a whole number of groups takes no leading comma"},
      {18446744073709551615ull, "18,446,744,073,709,551,615", "the largest count"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(withThousands(c.n), c.expected);
  }
}

TEST(ReportTextTest, ControlBytesAndDeleteAreWrittenAsHex) {
  struct Case {
    std::string_view bytes;
    std::string_view expected;
    const char* why;
  };
  // The expected texts hold a real backslash, so one CR byte becomes the four characters \x0D. The
  // input that begins with a NUL needs its sv suffix: a view made from the plain literal would be
  // empty.
  constexpr Case kCases[] = {
      {"FOO.ZIP", "FOO.ZIP", "printable bytes stay"},
      {"a\r\nb", "a\\x0D\\x0Ab", "CR and LF of an item that ran over a line end"},
      {"\0\t\x1a\x1b\x1f"sv, "\\x00\\x09\\x1A\\x1B\\x1F", "NUL, tab, Ctrl-Z, escape, 31"},
      {"\x7f ", "\\x7F ", "byte 127 too; the space is printable"},
      {"\x80\xb3\xff", "\x80\xb3\xff", "bytes from 128 on are the log's own (code page 437)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(visibleBytes(c.bytes), c.expected);
  }
  EXPECT_EQ(quotedVisible("A \x01"), "'A \\x01'");
}

TEST(ReportTextTest, CountsTakeThePluralUnlessOne) {
  EXPECT_EQ(countOf(1, "line"), "1 line");
  EXPECT_EQ(countOf(0, "line"), "0 lines");
  // The number is grouped as withThousands does it.
  EXPECT_EQ(countOf(12345, "byte"), "12,345 bytes");
}

}  // namespace
}  // namespace qtally
