#ifndef QTALLY_TESTS_SUPPORT_PROGRAM_BOARD_H_
#define QTALLY_TESTS_SUPPORT_PROGRAM_BOARD_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/temporary_directory.h"

namespace qtally {

// A board in a temporary directory on the real disk, for runs of the program
// under test: `boardDir()` is its current directory; what it prints goes to
// files beside that directory, so that a full board directory still takes
// the message. Removed with everything in it when destroyed.
class ProgramBoard {
 public:
  // The date and time every run sees: today is 12/23/26.
  static constexpr char kFakeNow[] = "2026-12-23 12:00:00";
  // Long enough for the slowest run of the tests, a scan of gibibytes.
  static constexpr int kTimeoutSeconds = 600;

  struct Result {
    int status = -1;  // the exit status; -1 when the program did not exit
    std::string errors;
    std::string screen;
  };

  // The program the runs start: the environment variable QTALLY_TEST_BINARY
  // when set (an installed program), else the one just built.
  static std::filesystem::path program();

  // Whether runs see kFakeNow: the faketime library is there to preload.
  static bool canFixDate();

  // What a run adds to the test's environment: the faketime library and its
  // time, with the sanitizer's check of the preload order turned off.
  static std::vector<std::pair<std::string, std::string>> fixedDateEnvironment();

  ProgramBoard();
  ProgramBoard(const ProgramBoard&) = delete;
  ProgramBoard& operator=(const ProgramBoard&) = delete;

  bool made() const { return root_.made(); }
  std::filesystem::path root() const { return root_.path(); }
  std::filesystem::path boardDir() const { return root_.path() / "board"; }

  void write(const std::string& name, std::string_view bytes) const;
  // The bytes of a file of the board, or "<missing>".
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::vector<std::string> files() const;

  // Sets `name` to `value` in the environment of every later run.
  void setEnvironment(std::string name, std::string value);

  // Runs the program once in the board directory with `arguments` and no
  // input, the date fixed when it can be. A run that has not ended after
  // `seconds` is killed, answers status -1 and fails the test.
  Result run(const std::vector<std::string>& arguments, int seconds = kTimeoutSeconds) const;
  Result run(int seconds = kTimeoutSeconds) const { return run({}, seconds); }

  // The start run() makes, for a test that starts the program itself
  // (StartedProgram): its output and errors go to the files `tag`.out and
  // `tag`.err beside the board directory (outputOf, errorsOf).
  ProgramStart startFor(const std::string& tag, const std::vector<std::string>& arguments = {},
                        int seconds = kTimeoutSeconds) const;
  std::string outputOf(const std::string& tag) const;
  std::string errorsOf(const std::string& tag) const;

 private:
  TemporaryDirectory root_{"qtally-board-"};
  std::vector<std::pair<std::string, std::string>> environment_;
};

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_PROGRAM_BOARD_H_
