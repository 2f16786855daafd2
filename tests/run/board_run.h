#ifndef QTALLY_TESTS_RUN_BOARD_RUN_H_
#define QTALLY_TESTS_RUN_BOARD_RUN_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/civil_date.h"
#include "files/memory_file_system.h"
#include "run/console.h"
#include "run/run_driver.h"
#include "run/status_screen.h"
#include "support/callers_log.h"
#include "support/program_board.h"
#include "support/screen_console.h"
#include "tally/display_rows.h"

namespace qtally {

// A board held in memory for whole runs inside the test process: its
// qtally.cfg names CALLERS.LOG, TODAY.ANS and TODAY.BUL in the current
// directory, and today is 23 December 2026.
struct BoardRun {
  static constexpr std::string_view kConfig =
      "Test board\r\nSysop\r\nCALLERS.LOG\r\nTODAY.ANS\r\nTODAY.BUL\r\n";
  static constexpr std::string_view kToday = "12/23/26";
  static constexpr std::string_view kYesterday = "12/22/26";
  static constexpr char kLog[] = "CALLERS.LOG";
  static constexpr char kAnsi[] = "TODAY.ANS";
  static constexpr char kMono[] = "TODAY.BUL";
  // Bulletins of an earlier day, for the tests that look whether a run kept
  // or replaced them.
  static constexpr std::string_view kEarlierMono = "yesterday's mono bulletin\r\n";
  static constexpr std::string_view kEarlierAnsi = "yesterday's ANSI bulletin\r\n";

  BoardRun() { fs.addFile("qtally.cfg", std::string(kConfig)); }

  // Runs once; returns the exit status and keeps the message line.
  int run() {
    RunDriver driver(fs, screen, clock, errorStream);
    status = driver.run();
    errors = errorStream.str();
    return status;
  }

  MemoryFileSystem fs;
  ScreenConsole screen;
  FixedClock clock{CivilDate{2026, 12, 23}};
  std::ostringstream errorStream;
  std::string errors;
  int status = -1;
};

// The display rows of (name, count) pairs, in order.
inline DisplayRows displayRows(
    std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  DisplayRows result;
  for (const auto& [name, count] : entries) {
    result.push_back({FixedText<18>(name), CountField(count)});
  }
  return result;
}

// One call of the callers log: a 2400 connection on `date`, then a download
// line for each name.
inline std::string callWithDownloads(std::string_view date, const std::vector<std::string>& names) {
  std::string call = connectLine("2400", date);
  for (const std::string& name : names) call += downloadLine(name);
  return call;
}

// The characters of `row` from `column` on, as many as `text` has, and
// whether they all carry the colours given (a foreground of 16 to 31 blinks).
inline ::testing::AssertionResult shows(const ScreenConsole& screen, int row, int column,
                                        std::string_view text, int foreground, int background) {
  const std::string actual = screen.rowText(row).substr(column - 1, text.size());
  if (actual != text) {
    return ::testing::AssertionFailure()
           << "row " << row << " column " << column << " shows \"" << actual << "\"";
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const ScreenCell& cell = screen.cell(row, column + static_cast<int>(i));
    if (cell.foreground != foreground % 16 || cell.blink != (foreground >= 16) ||
        cell.background != background) {
      return ::testing::AssertionFailure()
             << "row " << row << " column " << column + i << " is in " << cell.foreground
             << (cell.blink ? " blinking" : "") << " on " << cell.background;
    }
  }
  return ::testing::AssertionSuccess();
}

inline bool blankRow(const ScreenConsole& screen, int row) {
  return screen.rowText(row) == std::string(Console::kColumns, ' ');
}

inline void expectTitleBlock(const ScreenConsole& screen) {
  EXPECT_TRUE(shows(screen, 1, 17, StatusScreen::kTitle, 15, 0));
  EXPECT_TRUE(shows(screen, 3, 20, StatusScreen::kFirstBanner, 7, 0));
  EXPECT_TRUE(shows(screen, 5, 21, StatusScreen::kSecondBanner, 10, 0));
}

// Success when both screens agree in every cell (character, colours, blink),
// in the cursor and in the current colours; otherwise the first row that
// differs, as both screens show it.
inline ::testing::AssertionResult sameScreen(const ScreenConsole& expected,
                                             const ScreenConsole& actual) {
  for (int row = 1; row <= Console::kRows; ++row) {
    for (int column = 1; column <= Console::kColumns; ++column) {
      if (expected.cell(row, column) == actual.cell(row, column)) continue;
      return ::testing::AssertionFailure()
             << "row " << row << " differs from column " << column << ":\n  expected \""
             << expected.rowText(row) << "\"\n  actual   \"" << actual.rowText(row) << "\"";
    }
  }
  if (expected.cursorRow() != actual.cursorRow() ||
      expected.cursorColumn() != actual.cursorColumn()) {
    return ::testing::AssertionFailure()
           << "cursor at " << actual.cursorRow() << ", " << actual.cursorColumn() << " where "
           << expected.cursorRow() << ", " << expected.cursorColumn() << " was expected";
  }
  if (expected.foreground() != actual.foreground() ||
      expected.background() != actual.background()) {
    return ::testing::AssertionFailure()
           << "colours " << actual.foreground() << " on " << actual.background() << " where "
           << expected.foreground() << " on " << expected.background() << " were expected";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qtally

#endif  // QTALLY_TESTS_RUN_BOARD_RUN_H_
