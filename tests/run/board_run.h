#ifndef QTALLY_TESTS_RUN_BOARD_RUN_H_
#define QTALLY_TESTS_RUN_BOARD_RUN_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/civil_date.h"
#include "files/memory_file_system.h"
#include "run/console.h"
#include "run/run_driver.h"
#include "run/screen_console.h"
#include "run/status_screen.h"
#include "support/callers_log.h"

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

// A board in a temporary directory on the real disk, for runs of the built
// program: `boardDir()` is the program's current directory; what it prints
// goes to files beside that directory, so that a full board directory still
// takes the message. Removed with everything in it when destroyed.
class ProgramBoard {
 public:
  // "2026-12-23 12:00:00" for faketime: today is 12/23/26 as for BoardRun.
  static constexpr char kFakeNow[] = "2026-12-23 12:00:00";

  struct Result {
    int status = -1;  // the exit status; -1 when the program did not exit
    std::string errors;
    std::string screen;
  };

  static bool haveFaketime() { return std::system("command -v faketime >/dev/null 2>&1") == 0; }

  ProgramBoard() {
    char pattern[] = "/tmp/qtally-board-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    root_ = pattern;
    std::filesystem::create_directory(boardDir());
  }
  ~ProgramBoard() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  ProgramBoard(const ProgramBoard&) = delete;
  ProgramBoard& operator=(const ProgramBoard&) = delete;

  bool made() const { return !root_.empty(); }
  std::filesystem::path root() const { return root_; }
  std::filesystem::path boardDir() const { return root_ / "board"; }

  void write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(boardDir() / name, std::ios::binary);
    out << bytes;
  }
  // The bytes of a file of the board, or "<missing>".
  std::string read(const std::string& name) const {
    std::ifstream in(boardDir() / name, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(boardDir())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the program once in the board directory under faketime, with no
  // input. A run that has not ended after `seconds` is killed and answers
  // status -1.
  Result run(int seconds = 600) const {
    const std::filesystem::path screen = root_ / "screen.out";
    const std::filesystem::path errors = root_ / "errors.out";
    // A sanitizer build would refuse to start with faketime preloaded ahead
    // of its runtime.
    const std::string command =
        "cd '" + boardDir().string() +
        "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
        "timeout -k 10 " +
        std::to_string(seconds) + " faketime '" + kFakeNow + "' " + QTALLY_BINARY + " >'" +
        screen.string() + "' 2>'" + errors.string() + "' </dev/null";
    Result result;
    const int raw = std::system(command.c_str());
    if (WIFEXITED(raw) && WEXITSTATUS(raw) != 124 && WEXITSTATUS(raw) != 137) {
      result.status = WEXITSTATUS(raw);
    }
    result.errors = slurp(errors);
    result.screen = slurp(screen);
    std::error_code ignored;
    std::filesystem::remove(screen, ignored);
    std::filesystem::remove(errors, ignored);
    return result;
  }

 private:
  static std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path root_;
};

}  // namespace qtally

#endif  // QTALLY_TESTS_RUN_BOARD_RUN_H_
