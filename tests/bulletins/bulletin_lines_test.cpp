/*
 * Pins down, byte by byte, how a display row becomes text. The first byte of the 18-byte name
 * field alone decides whether a row is listed, and the shown name then swaps control bytes for
 * question marks without changing the width. Lines are built by appending pieces and a CR LF to
 * the caller's string.
 */
#include "bulletins/bulletin_lines.h"

#include <gtest/gtest.h>

#include <string_view>

#include "support/bytes_diff.h"

namespace qtally {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

struct RowTestCase {
  std::string_view name;  // assigned to the 18-byte field, filled with spaces
  bool listed;
  const char* why;
};

// The sv suffix keeps a literal's length, so the last name really begins with a NUL. Two names are
// split because a hex escape would take the D or A after it as another digit.
constexpr RowTestCase kRowTestCases[] = {
    {"GAME.ZIP"sv, true, "an ordinary name"},
    {""sv, true, "18 spaces: \" \" is a prefix, so the name is greater"},
    {" \x01X"sv, true, "only the first byte matters: a space, then a control"},
    {"!"sv, true, "byte 33, the lowest printable byte after the space"},
    {"\xE9TUDE.ZIP"sv, true, "a byte above 127 compares as unsigned"},
    {"\x7F"
     "DEL"sv,
     true, "byte 127 is not below 32"},
    {"\x1F"
     "A.ZIP"sv,
     false, "byte 31, the highest control byte"},
    {"\tA.ZIP"sv, false, "a tab is a control byte like any other"},
    {"\0A.ZIP"sv, false, "code 0"},
};

TEST(RowTest, ListsNamesWhoseFirstByteIsSpaceOrAbove) {
  for (const RowTestCase& c : kRowTestCases) {
    SCOPED_TRACE(c.why);
    DisplayRow row;
    row.name.assign(c.name);
    row.count.assign("1"sv);
    EXPECT_EQ(isListedRow(row), c.listed) << literalBytes(row.name.view());
  }
}

// Unlike the empty name in the table, which fills the field with spaces and is listed, an
// untouched field is not.
TEST(RowTest, LeavesOutANameFieldNeverAssigned) { EXPECT_FALSE(isListedRow(DisplayRow{})); }

struct ShownNameCase {
  std::string_view name;  // assigned to the 18-byte field
  std::string_view shown;
  const char* why;
};

constexpr ShownNameCase kShownNameCases[] = {
    {"GAME.ZIP"sv, "GAME.ZIP          "sv, "printable bytes stay"},
    {"A\x1B[0pB.ZIP"sv, "A?[0pB.ZIP        "sv, "ESC becomes '?', its sequence's other bytes stay"},
    {"\0\x01\x07\x08\t\n\r\x1A\x1B\x1F\x7F"sv, "???????????       "sv,
     "every byte below 32, and 127"},
    {" !~\x80\x9B\xB3\xFF"sv, " !~\x80\x9B\xB3\xFF           "sv,
     "32, 33, 126 and code page 437 bytes from 128 up stay"},
};

TEST(ShownName, WritesEachControlByteAsAQuestionMark) {
  for (const ShownNameCase& c : kShownNameCases) {
    SCOPED_TRACE(c.why);
    DisplayRow row;
    row.name.assign(c.name);
    EXPECT_TRUE(sameBytes(c.shown, shownName(row)));
  }
}

// Starting from "x" shows that text is appended, not replaced; an empty piece list still gives a
// bare CR LF.
TEST(AppendLine, JoinsPiecesWithNothingBetweenAndEndsWithCrLf) {
  std::string out = "x";
  appendLine(out, {"\xB3 "sv, "A\0B"sv, ""sv});
  appendLine(out, {});
  EXPECT_TRUE(sameBytes("x\xB3 A\0B\r\n\r\n"sv, out));
}

}  // namespace
}  // namespace qtally
