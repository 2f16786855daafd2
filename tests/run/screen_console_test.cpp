/*
 * Checks the contract of ScreenConsole, a screen of 25 rows by 80 columns held in memory, by
 * drawing on it and reading back cells, row texts, cursor and colours. setColour and locate set
 * state that the following printLine uses, and each printLine moves the cursor on, so the order of
 * calls in a test decides where text lands and in which colours. Rows and columns count from 1.
 * Each test builds its own console, so no state passes between them.
 */
#include "support/screen_console.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/failure.h"
#include "support/failure_of.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

std::string spaces(std::size_t n) { return std::string(n, ' '); }

TEST(ScreenConsoleTest, StartsBlankInGreyOnBlackWithTheCursorHome) {
  ScreenConsole screen;
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.background(), 0);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(screen.rowText(row), spaces(80)) << "row " << row;
  }
  EXPECT_EQ(screen.cell(25, 80), (ScreenCell{' ', 7, 0, false}));
}

TEST(ScreenConsoleTest, PrintLineCoversOnlyItsOwnCellsAndEndsOnTheNextRow) {
  ScreenConsole screen;
  screen.locate(4, 10);
  screen.printLine("ABCDEFGH");
  screen.setColour(12, 0);
  screen.locate(4, 12);
  screen.printLine("xy");

  // The row text is compared at its full width: 9 + 8 + 63 = 80. Columns 10 to 17 held ABCDEFGH,
  // so printing at column 12 replaces C and D alone, and the neighbours keep colour 7.
  EXPECT_EQ(screen.rowText(4), spaces(9) + "ABxyEFGH" + spaces(63));
  EXPECT_EQ(screen.cell(4, 11), (ScreenCell{'B', 7, 0, false}));
  EXPECT_EQ(screen.cell(4, 12), (ScreenCell{'x', 12, 0, false}));
  EXPECT_EQ(screen.cell(4, 14), (ScreenCell{'E', 7, 0, false}));
  EXPECT_EQ(screen.cursorRow(), 5);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(ScreenConsoleTest, LinesFollowOneAnotherFromColumnOne) {
  ScreenConsole screen;
  screen.locate(2, 40);
  screen.printLine("one");
  screen.printLine("two");
  // An empty text still ends its line: row 4 stays blank and "four" lands on row 5.
  screen.printLine(""sv);
  screen.printLine("four");
  EXPECT_EQ(screen.rowText(2), spaces(39) + "one" + spaces(38));
  EXPECT_EQ(screen.rowText(3), "two" + spaces(77));
  EXPECT_EQ(screen.rowText(4), spaces(80));
  EXPECT_EQ(screen.rowText(5), "four" + spaces(76));
  EXPECT_EQ(screen.cursorRow(), 6);
}

TEST(ScreenConsoleTest, BytesAreKeptAsTheyAre) {
  ScreenConsole screen;
  screen.locate(1, 1);
  // The sv suffix keeps all five bytes; as a plain C string the text would end at the zero byte.
  screen.printLine("\xC9\xCD\xBB\0\x1B"sv);
  // The sixth character is a blank the print never reached, which shows that exactly five cells
  // were written.
  EXPECT_EQ(screen.rowText(1).substr(0, 6), "\xC9\xCD\xBB\0\x1B "sv);
}

TEST(ScreenConsoleTest, TextPastColumn80IsCutNotWrapped) {
  ScreenConsole screen;
  screen.locate(7, 75);
  screen.printLine("0123456789");
  // From column 75 six cells remain, 75 to 80, so 0 to 5 are kept and 6 to 9 are dropped.
  EXPECT_EQ(screen.rowText(7), spaces(74) + "012345");
  EXPECT_EQ(screen.rowText(8), spaces(80));
  EXPECT_EQ(screen.cursorRow(), 8);
  EXPECT_EQ(screen.cursorColumn(), 1);

  // A text that fills the row exactly.
  screen.locate(9, 1);
  screen.printLine(std::string(80, '#'));
  EXPECT_EQ(screen.rowText(9), std::string(80, '#'));
  EXPECT_EQ(screen.rowText(10), spaces(80));
}

TEST(ScreenConsoleTest, ALineEndOnRow25StaysOnRow25) {
  ScreenConsole screen;
  screen.locate(24, 1);
  screen.printLine("last text row");
  EXPECT_EQ(screen.cursorRow(), 25);
  screen.printLine("bottom");
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorColumn(), 1);
  screen.printLine("again");
  // Nothing scrolled: both rows hold what was written there.
  EXPECT_EQ(screen.rowText(24), "last text row" + spaces(67));
  // The cursor was still at 25, 1, so the five letters of "again" cover "botto" and leave the
  // final m of "bottom".
  EXPECT_EQ(screen.rowText(25), "againm" + spaces(74));
}

TEST(ScreenConsoleTest, BlinkingForegroundIsStoredAsColourAndBlinkFlag) {
  ScreenConsole screen;
  // A foreground of 16 or more is a colour plus 16 for blinking: 28 is 12 blinking. The console
  // reports the 28 as it was set, while the cell holds 12 and the flag apart.
  screen.setColour(28, 0);
  EXPECT_EQ(screen.foreground(), 28);
  screen.locate(9, 31);
  screen.printLine("A");
  screen.setColour(31, 15);
  screen.printLine("B");
  screen.setColour(16, 0);
  screen.printLine("C");
  screen.setColour(15, 1);
  screen.printLine("D");
  // Only A was placed by locate; B, C and D follow at column 1 of rows 10 to 12, where each line
  // end left the cursor.
  EXPECT_EQ(screen.cell(9, 31), (ScreenCell{'A', 12, 0, true}));
  EXPECT_EQ(screen.cell(10, 1), (ScreenCell{'B', 15, 15, true}));
  EXPECT_EQ(screen.cell(11, 1), (ScreenCell{'C', 0, 0, true}));
  EXPECT_EQ(screen.cell(12, 1), (ScreenCell{'D', 15, 1, false}));
}

TEST(ScreenConsoleTest, ClearBlanksRows1To24InTheCurrentColoursAndLeavesRow25) {
  ScreenConsole screen;
  screen.locate(1, 1);
  screen.printLine("top");
  screen.locate(24, 70);
  screen.printLine("row 24");
  screen.locate(25, 3);
  screen.printLine("status");

  screen.setColour(20, 1);  // blinking red on blue
  screen.clear();

  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  for (int row = 1; row <= 24; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(screen.rowText(row), spaces(80));
    EXPECT_EQ(screen.cell(row, 1), (ScreenCell{' ', 4, 1, true}));
    EXPECT_EQ(screen.cell(row, 80), (ScreenCell{' ', 4, 1, true}));
  }
  EXPECT_EQ(screen.rowText(25), "  status" + spaces(72));
  // Row 25 keeps the colours it was written in, not the 20 on 1 in force when the screen was
  // cleared.
  EXPECT_EQ(screen.cell(25, 3), (ScreenCell{'s', 7, 0, false}));
  EXPECT_EQ(screen.cell(25, 80), (ScreenCell{' ', 7, 0, false}));
}

// One pair of arguments that must be refused, used both for foreground and background and for row
// and column; message is the whole failure text expected.
struct BoundsCase {
  int first, second;
  std::string_view message;
  const char* why;
};

TEST(ScreenConsoleTest, ColoursOutsideThePaletteFail) {
  constexpr BoundsCase kCases[] = {
      {-1, 0, "cannot set console colours -1, 0: foreground outside 0 to 31", "foreground below 0"},
      {32, 0, "cannot set console colours 32, 0: foreground outside 0 to 31",
       "foreground past blinking white"},
      {7, -1, "cannot set console colours 7, -1: background outside 0 to 15", "background below 0"},
      {7, 16, "cannot set console colours 7, 16: background outside 0 to 15",
       "no blinking background"},
  };
  for (const BoundsCase& c : kCases) {
    SCOPED_TRACE(c.why);
    // A new console for each case, so the colours expected after the failure are the starting 7 on
    // 0.
    ScreenConsole screen;
    EXPECT_EQ(failureOf([&] { screen.setColour(c.first, c.second); }), c.message);
    // A failed call changes nothing.
    EXPECT_EQ(screen.foreground(), 7);
    EXPECT_EQ(screen.background(), 0);
  }
}

TEST(ScreenConsoleTest, PositionsOutsideTheScreenFail) {
  constexpr BoundsCase kCases[] = {
      {0, 1, "cannot locate console cursor at 0, 1: row outside 1 to 25", "rows count from 1"},
      {26, 1, "cannot locate console cursor at 26, 1: row outside 1 to 25", "below the bottom row"},
      {1, 0, "cannot locate console cursor at 1, 0: column outside 1 to 80",
       "columns count from 1"},
      {1, 81, "cannot locate console cursor at 1, 81: column outside 1 to 80",
       "past the right edge"},
  };
  for (const BoundsCase& c : kCases) {
    SCOPED_TRACE(c.why);
    ScreenConsole screen;
    // Moves off the home position first, so that a failed locate which sent the cursor back to 1,
    // 1 would be noticed.
    screen.locate(5, 5);
    EXPECT_EQ(failureOf([&] { screen.locate(c.first, c.second); }), c.message);
    EXPECT_EQ(screen.cursorRow(), 5);
    EXPECT_EQ(screen.cursorColumn(), 5);
    // Reading a cell is held to the same ranges as placing the cursor.
    EXPECT_THROW(screen.cell(c.first, c.second), Failure);
  }
}

TEST(ScreenConsoleTest, TheEdgesOfTheRangesAreAccepted) {
  ScreenConsole screen;
  screen.setColour(0, 0);
  screen.setColour(31, 15);
  screen.locate(1, 1);
  screen.locate(25, 80);
  screen.printLine("XY");
  // Only X fits at column 80 and Y is cut; 31 on 15 is stored as 15 on 15, blinking.
  EXPECT_EQ(screen.cell(25, 80), (ScreenCell{'X', 15, 15, true}));
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

}  // namespace
}  // namespace qtally
