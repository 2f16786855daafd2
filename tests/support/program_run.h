#ifndef QTALLY_TESTS_SUPPORT_PROGRAM_RUN_H_
#define QTALLY_TESTS_SUPPORT_PROGRAM_RUN_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qtally {

// One start of a program, without a shell: its arguments, the environment
// settings it gets on top of the test's own, its current directory, and the
// files its standard input, output and error are redirected to.
struct ProgramStart {
  std::filesystem::path program;
  std::vector<std::string> arguments;                            // after the program's own name
  std::vector<std::pair<std::string, std::string>> environment;  // set or replaced
  std::filesystem::path directory;
  std::filesystem::path input;   // opened for reading
  std::filesystem::path output;  // created or truncated
  std::filesystem::path errors;  // created or truncated
  int timeoutSeconds = 600;      // then the program is killed
};

struct ProgramEnd {
  int status = -1;           // the exit status; -1 when the program did not exit
  int signal = 0;            // the signal that ended it, or 0
  bool timedOut = false;     // killed after `timeoutSeconds`
  std::string startFailure;  // why the program could not be started, or empty
};

// Starts the program, waits for it to end or for the timeout, and tells how
// it ended. One implementation per platform (program_run_posix.cpp).
ProgramEnd runProgram(const ProgramStart& start);

// A program started and running on while the test goes on, for tests that
// act on it meanwhile (a second run beside it, a signal). Killed and waited
// for when destroyed, unless wait() was called.
class StartedProgram {
 public:
  // Starts the program; the timeout counts from here.
  explicit StartedProgram(const ProgramStart& start);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Sends signal `number` to the program, if it is still running. (Windows
  // has no signals: there the program is ended with status 128 + number.)
  void sendSignal(int number);
  // Waits for the program to end or for the timeout, and tells how it ended.
  ProgramEnd wait();

 private:
  // The process: its pid, or on Windows its handle; -1 when none started.
  std::intptr_t process_ = -1;
  int timeoutSeconds_;
  bool waited_ = false;
  ProgramEnd end_;
  long long deadline_ = 0;  // steady-clock milliseconds
};

// The platform's device that reads as empty, for a start with no input.
std::filesystem::path nullDevice();

// Whether a FAKETIME given in one start's environment reaches that program
// alone. Not under Wine: every program that the tests start shares their
// clock.
bool startsHaveTheirOwnClock();

// Whether a program started with fixedDateEnvironment(now) sees the date and
// time `now` ("2026-12-23 12:00:00") as they go on from there.
bool dateIsFixed(std::string_view now);

// What a start adds to the test's environment so that the program sees
// `now`: on Linux the faketime library preloaded with its time.
std::vector<std::pair<std::string, std::string>> fixedDateEnvironment(std::string_view now);

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_PROGRAM_RUN_H_
