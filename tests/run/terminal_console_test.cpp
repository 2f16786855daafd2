#include "run/terminal_console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "run/status_screen.h"
#include "support/failure_of.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

// ESC shown as \e, so that a mismatch can be read.
std::string visible(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\x1b') {
      out += "\\e";
    } else {
      out += c;
    }
  }
  return out;
}

std::string cup(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// GoogleTest builds a new fixture for each test, so every one begins with no colour sent, 7 on 0
// in force and the cursor at row 1.
class TerminalConsoleTest : public ::testing::Test {
 protected:
  // What the console has sent since the last call.
  std::string sent() {
    // The flush must come first, since the console may still hold bytes that have not reached
    // out_. Emptying out_ afterwards keeps old bytes out of the next expectation.
    console_.flush();
    std::string bytes = out_.str();
    out_.str({});
    return visible(bytes);
  }

  // Declared before console_, which refers to it: members are destroyed in reverse order, and the
  // console still hands output on in its destructor.
  std::ostringstream out_;
  TerminalConsole console_{out_};
};

TEST_F(TerminalConsoleTest, NothingIsSentBeforeTheFirstOperationOrForAColour) {
  EXPECT_EQ(sent(), "");
  console_.setColour(12, 0);
  EXPECT_EQ(sent(), "");
}

TEST_F(TerminalConsoleTest, ClearErasesRows1To24OneByOneAndHomesTheCursor) {
  console_.clear();
  // The colours go ahead of the erases because a terminal may fill erased cells with the
  // background in force.
  std::string expected = "\x1b[0;37;40m";  // the start colours, 7 on 0
  for (int row = 1; row <= 24; ++row) expected += cup(row, 1) + "\x1b[2K";
  expected += cup(1, 1);
  // Already in readable form, so the searches below look for "[2J" and "[25;" without the escape
  // character.
  const std::string bytes = sent();
  EXPECT_EQ(bytes, visible(expected));
  // Row 25 is never touched: no whole-screen erase, no move to row 25.
  EXPECT_EQ(bytes.find("[2J"), std::string::npos);
  EXPECT_EQ(bytes.find("[25;"), std::string::npos);
}

TEST_F(TerminalConsoleTest, ClearUsesTheCurrentColours) {
  console_.setColour(20, 1);
  console_.clear();
  // 20 is 4 + 16, red with blink, giving 5;31, and background 1 is blue, 44. The first 20
  // characters hold just the colours and the first move.
  EXPECT_EQ(sent().substr(0, 20), "\\e[0;5;31;44m\\e[1;1H");
}

TEST_F(TerminalConsoleTest, ALineIsColoursTextAndACupToTheNextRow) {
  console_.setColour(15, 0);
  console_.locate(1, 17);
  // Only the move is sent; colour 15 waits for the text.
  EXPECT_EQ(sent(), "\\e[1;17H");
  console_.printLine("QuillonsTallyKeeper");
  EXPECT_EQ(sent(), "\\e[0;97;40mQuillonsTallyKeeper\\e[2;1H");
  // The same colours again are not sent again.
  console_.setColour(15, 0);
  console_.printLine("next");
  EXPECT_EQ(sent(), "next\\e[3;1H");
  // A change that is undone before the next text sends nothing either.
  console_.setColour(12, 0);
  console_.setColour(15, 0);
  console_.printLine("x");
  EXPECT_EQ(sent(), "x\\e[4;1H");
}

TEST_F(TerminalConsoleTest, ANonBlinkingColourAfterABlinkingOneEndsTheBlink) {
  console_.setColour(28, 0);
  console_.locate(9, 31);
  console_.printLine("  Analyzing CALLERS.LOG ");
  // 28 is 12 + 16: light red (91) with blink (5).
  EXPECT_EQ(sent(), "\\e[9;31H\\e[0;5;91;40m  Analyzing CALLERS.LOG \\e[10;1H");
  console_.setColour(14, 0);
  console_.printLine("T");
  // The leading 0 of each colour sequence resets all attributes, which is what ends the blink; no
  // separate code 25 is sent.
  EXPECT_EQ(sent(), "\\e[0;93;40mT\\e[11;1H");
}

TEST_F(TerminalConsoleTest, AnEmptyLineIsOnlyTheMoveToTheNextRow) {
  console_.setColour(9, 0);
  console_.printLine("");
  EXPECT_EQ(sent(), "\\e[2;1H");
}

TEST_F(TerminalConsoleTest, EveryPlaceOnTheScreenHasItsOwnCup) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      console_.locate(row, column);
      // ASSERT stops at the first wrong place instead of reporting up to 2000 of them.
      ASSERT_EQ(sent(), visible(cup(row, column))) << row << ", " << column;
    }
  }
}

TEST_F(TerminalConsoleTest, ALineEndOnRow25StaysOnRow25) {
  console_.locate(25, 1);
  console_.printLine("a");
  console_.printLine("b");
  // The row stops at 25 but the column still returns to 1, so "b" lands on top of "a".
  EXPECT_EQ(sent(), "\\e[25;1H\\e[0;37;40ma\\e[25;1Hb\\e[25;1H");
}

TEST_F(TerminalConsoleTest, TextPastColumn80IsCut) {
  console_.locate(3, 75);
  console_.printLine("0123456789");
  // Columns 75 to 80 leave room for six characters, 0 to 5. The cursor then moves on one row, as
  // after a line that fits.
  EXPECT_EQ(sent(), "\\e[3;75H\\e[0;37;40m012345\\e[4;1H");
  console_.locate(4, 1);
  console_.printLine(std::string(81, '#'));
  EXPECT_EQ(sent(), "\\e[4;1H" + std::string(80, '#') + "\\e[5;1H");
}

TEST_F(TerminalConsoleTest, Cp437BytesAreWrittenAsTheyAre) {
  console_.locate(2, 2);
  console_.printLine("\xC9\xCD\xBB\xB3"sv);
  // Flushed by hand and compared raw, without sent(), so that the check is on the bytes
  // themselves.
  console_.flush();
  EXPECT_EQ(out_.str(), "\x1b[2;2H\x1b[0;37;40m\xC9\xCD\xBB\xB3\x1b[3;1H"sv);
}

TEST_F(TerminalConsoleTest, OutOfRangeValuesFailAndSendNothing) {
  EXPECT_THROW(console_.setColour(32, 0), Failure);
  EXPECT_THROW(console_.setColour(7, 16), Failure);
  EXPECT_THROW(console_.locate(26, 1), Failure);
  EXPECT_THROW(console_.locate(1, 81), Failure);
  EXPECT_EQ(failureOf([&] { console_.locate(0, 5); }),
            "cannot locate console cursor at 0, 5: row outside 1 to 25");
  EXPECT_EQ(sent(), "");
  // The colours in force are still the start colours.
  console_.printLine("z");
  // The failed calls left the cursor alone too: "z" is followed by the move to row 2.
  EXPECT_EQ(sent(), "\\e[0;37;40mz\\e[2;1H");
}

TEST(TerminalConsoleLineAtTest, ALineAtAPlaceIsTheBytesOfLocateAndPrintLine) {
  struct Case {
    int row;
    int column;
    std::string_view text;
    int foreground;
    const char* why;
  };
  const Case cases[] = {
      {11, 30, "Today's Downloads = ", 14, "the count's label"},
      {11, 50, " 1234 ", 15, "the count"},
      {25, 70, "0123456789ABCDEF", 7, "cut at column 80, on row 25"},
      {3, 1, "", 12, "an empty line sends no colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::ostringstream apart;
    std::ostringstream together;
    TerminalConsole locating(apart);
    TerminalConsole placing(together);
    // The second round starts with the colour already sent wherever there was text, so it also
    // compares what the two consoles remember.
    for (int round = 0; round < 2; ++round) {
      locating.setColour(c.foreground, 0);
      locating.locate(c.row, c.column);
      locating.printLine(c.text);
      placing.setColour(c.foreground, 0);
      placing.printLineAt(c.row, c.column, c.text);
    }
    locating.flush();
    placing.flush();
    EXPECT_EQ(together.str(), apart.str());
  }
  std::ostringstream out;
  TerminalConsole console(out);
  // The row is checked before anything is written, so neither the move nor the text gets out.
  EXPECT_THROW(console.printLineAt(26, 1, "x"), Failure);
  console.flush();
  EXPECT_EQ(out.str(), "");
}

// PC palette order is blue-green-red in bits 0 to 2, ANSI order red-green-blue.
TEST(ColourSequenceTest, PcPaletteToAnsiColourNumbers) {
  struct PaletteCase {
    int pc;
    std::string_view foreground, background;
    const char* name;
  };
  constexpr PaletteCase kCases[] = {
      {0, "30", "40", "black"},         {1, "34", "44", "blue"},
      {2, "32", "42", "green"},         {3, "36", "46", "cyan"},
      {4, "31", "41", "red"},           {5, "35", "45", "magenta"},
      {6, "33", "43", "brown"},         {7, "37", "47", "light grey"},
      {8, "90", "100", "dark grey"},    {9, "94", "104", "light blue"},
      {10, "92", "102", "light green"}, {11, "96", "106", "light cyan"},
      {12, "91", "101", "light red"},   {13, "95", "105", "light magenta"},
      {14, "93", "103", "yellow"},      {15, "97", "107", "white"},
  };
  for (const PaletteCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string fg(c.foreground), bg(c.background);
    // For example 6, bits 110, is green and red; in ANSI order that is 011, so 33 and 43. Numbers
    // from 8 up use the 90 and 100 ranges.
    EXPECT_EQ(visible(colourSequence(c.pc, c.pc)), "\\e[0;" + fg + ";" + bg + "m");
    // Adding 16 to the foreground inserts the 5 for blink and leaves the colour number as it was.
    EXPECT_EQ(visible(colourSequence(c.pc + 16, 0)), "\\e[0;5;" + fg + ";40m");
  }
}

// One step of the script as the terminal gets it: the blanks over the
// "Analyzing" line go out in the white of the count, with no SGR of their own.
TEST(TerminalScriptTest, CountThenSortingStep) {
  std::ostringstream out;
  TerminalConsole console(out);
  StatusScreen screen(console);
  // The label's 20 characters fill columns 33 to 52. The count starts at column 52, so its leading
  // blank covers the label's last one.
  screen.showTodayCount(3);
  screen.showSortingInformation();
  console.flush();
  EXPECT_EQ(visible(out.str()),
            "\\e[11;33H\\e[0;93;40mToday's Downloads = \\e[12;1H"        // label, yellow
            "\\e[11;52H\\e[0;97;40m 3 \\e[12;1H"                         // count, white
            "\\e[9;31H                         \\e[10;1H"                // 25 blanks
            "\\e[13;32H\\e[0;91;40mSorting File Information\\e[14;1H");  // light red
}

TEST_F(TerminalConsoleTest, RestoreResetsTheAttributesShowsTheCursorAndHandsTheOutputOn) {
  console_.setColour(28, 0);
  console_.locate(9, 31);
  console_.printLine("x");
  // Drops the bytes of the set-up, so that the next expectation sees only what restore() sends.
  sent();
  console_.restore();
  EXPECT_EQ(sent(), "\\e[0m\\e[?25h");
  // The terminal's colours are its own again: the next text sends its own.
  console_.locate(1, 1);
  console_.printLine("y");
  EXPECT_EQ(sent(), "\\e[1;1H\\e[0;5;91;40my\\e[2;1H");
}

// The bytes are gathered and handed on in order, however many calls there
// are between two flushes: a busy day shows a count for every download.
TEST(TerminalConsoleFlushTest, ManyCallsReachTheStreamInOrder) {
  std::ostringstream out;
  std::string expected;
  {
    TerminalConsole console(out);
    StatusScreen screen(console);
    for (int count = 1; count <= 3000; ++count) {
      screen.showTodayCount(static_cast<Count>(count));
      // The colours alternate, so every line sends its own.
      expected +=
          "\x1b[11;33H\x1b[0;93;40mToday's Downloads = \x1b[12;1H\x1b[11;52H\x1b[0;97;40m " +
          std::to_string(count) + " \x1b[12;1H";
    }
    console.restore();
    expected += "\x1b[0m\x1b[?25h";
    // Read with the console still alive and no flush() called: restore() itself must hand
    // everything on.
    EXPECT_EQ(out.str(), expected);
  }
  // After restore() the destructor adds no further bytes.
  EXPECT_EQ(out.str(), expected);
}

// Counts the flushes that reach the stream buffer.
class CountingBuffer : public std::stringbuf {
 public:
  int syncs = 0;

 protected:
  // std::ostream::flush() arrives here through pubsync(). The base result is passed on because -1
  // would set the stream's badbit.
  int sync() override {
    ++syncs;
    return std::stringbuf::sync();
  }
};

TEST(TerminalConsoleFlushTest, FlushAndDestructionHandTheOutputOn) {
  CountingBuffer buffer;
  std::ostream out(&buffer);
  {
    TerminalConsole console(out);
    console.locate(1, 1);
    EXPECT_EQ(buffer.syncs, 0);
    console.flush();
    EXPECT_EQ(buffer.syncs, 1);
    console.printLine("x");
  }
  // One sync from flush() and one from the destructor, which delivers the rest but sends no
  // attribute reset; that takes restore().
  EXPECT_EQ(buffer.syncs, 2);
  EXPECT_EQ(buffer.str(), "\x1b[1;1H\x1b[0;37;40mx\x1b[2;1H");
}

}  // namespace
}  // namespace qtally
