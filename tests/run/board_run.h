#ifndef QTALLY_TESTS_RUN_BOARD_RUN_H_
#define QTALLY_TESTS_RUN_BOARD_RUN_H_

#include <sstream>
#include <string>
#include <string_view>

#include "records/civil_date.h"
#include "records/memory_file_system.h"
#include "run/run_driver.h"
#include "run/screen_console.h"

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

}  // namespace qtally

#endif  // QTALLY_TESTS_RUN_BOARD_RUN_H_
