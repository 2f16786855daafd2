// Ctrl-C, SIGTERM and SIGHUP sent to a real run of the built program on a
// large log, at several moments: the run stops at once, removes a
// replacement bulletin it was writing, keeps the earlier bulletin, gives the
// terminal back (attributes reset, cursor shown), says one line and exits
// with 128 + the signal's number. A run used to die of the signal with no
// word, the blinking line still drawn and the terminal in its colours.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "run/board_run.h"
#include "run/terminal_console.h"
#include "support/callers_log.h"
#include "support/program_board.h"
#include "support/program_run.h"
#include "support/temporary_directory.h"

namespace qtally {
namespace {

constexpr char kEarlierMono[] = "yesterday's mono bulletin\r\n";
constexpr char kEarlierAnsi[] = "yesterday's ANSI bulletin\r\n";

struct Signal {
  int number;
  const char* message;
};
constexpr Signal kSignals[] = {
    {SIGINT, "qtally: interrupted by SIGINT\n"},
    {SIGTERM, "qtally: interrupted by SIGTERM\n"},
    {SIGHUP, "qtally: interrupted by SIGHUP\n"},
};

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProgramBoard::canFixDate()) GTEST_SKIP() << "faketime is not installed";
    ASSERT_TRUE(board_.made());
    board_.write("qtally.cfg", BoardRun::kConfig);
  }

  // Lays out the board as before each run: the log and yesterday's bulletins.
  void layOut(const std::string& log) {
    for (const std::string& name : board_.files()) {
      if (name != "qtally.cfg" && name != BoardRun::kLog) {
        std::filesystem::remove(board_.boardDir() / name);
      }
    }
    if (!board_.exists(BoardRun::kLog)) board_.write(BoardRun::kLog, log);
    board_.write(BoardRun::kMono, kEarlierMono);
    board_.write(BoardRun::kAnsi, kEarlierAnsi);
  }

  bool temporaryLeft() const {
    for (const std::string& name : board_.files()) {
      if (name.find(".qtally-new") != std::string::npos) return true;
    }
    return false;
  }

  ProgramBoard board_;
};

TEST_F(InterruptTest, EachSignalAtSeveralMomentsEndsTheRunAtOnceAndCleanly) {
  // Fifty megabytes: a run takes a fraction of a second to a second, by the
  // machine, so the moments are taken as parts of a whole run's time.
  const std::string log = busyLog(100000, BoardRun::kYesterday, BoardRun::kToday);
  layOut(log);
  // The shortest of three runs, and moments up to a third of it, so that a
  // machine busy with other work while the time is taken still has each
  // signal land before the run ends.
  auto runTime = std::chrono::milliseconds::max();
  for (int i = 0; i < 3; ++i) {
    layOut(log);
    const auto started = std::chrono::steady_clock::now();
    const ProgramBoard::Result whole = board_.run();
    runTime = std::min(runTime, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started));
    ASSERT_EQ(whole.status, 0) << whole.errors;
  }
  const std::string mono = board_.read(BoardRun::kMono);
  const std::string ansi = board_.read(BoardRun::kAnsi);

  for (const Signal& signal : kSignals) {
    // From the first drawing on: the scan, the tally and thinning, ranking.
    for (int percent : {0, 5, 10, 20, 33}) {
      auto delay = runTime * percent / 100;
      for (;;) {
        SCOPED_TRACE(std::string(signal.message) + " " + std::to_string(delay.count()) +
                     " ms after the first drawing, of a run of " + std::to_string(runTime.count()) +
                     " ms");
        layOut(log);
        StartedProgram program(board_.startFor("run"));
        for (int i = 0; i < 2000 && board_.outputOf("run").empty(); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(delay);
        program.sendSignal(signal.number);
        const ProgramEnd end = program.wait();
        // A run that the machine let finish before the signal came says
        // nothing of the signal: the moment is taken again, earlier. At
        // the first drawing no run is over yet, so a signal not heeded
        // still fails there.
        if (end.status == 0 && end.signal == 0 && delay.count() > 0 &&
            board_.errorsOf("run").empty() && board_.read(BoardRun::kMono) == mono) {
          delay /= 2;
          continue;
        }
        EXPECT_EQ(end.signal, 0) << "the program died of the signal";
        EXPECT_EQ(end.status, 128 + signal.number);
        EXPECT_EQ(board_.errorsOf("run"), signal.message);
        EXPECT_TRUE(endsWith(board_.outputOf("run"), kTerminalRestore));
        EXPECT_FALSE(temporaryLeft());
        const std::string monoLeft = board_.read(BoardRun::kMono);
        const std::string ansiLeft = board_.read(BoardRun::kAnsi);
        EXPECT_TRUE(monoLeft == kEarlierMono || monoLeft == mono);
        EXPECT_TRUE(ansiLeft == kEarlierAnsi || ansiLeft == ansi);
        break;
      }
      if (HasFailure()) return;
    }
  }
}

TEST_F(InterruptTest, ASignalWhileWaitingForTheLockEndsTheRunHavingTouchedNothing) {
  layOut(callWithDownloads(BoardRun::kToday, {"A.ZIP"}));
  const std::vector<std::string> before = board_.files();
  const int lock = ::open((board_.boardDir() / "qtally.cfg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  for (const Signal& signal : kSignals) {
    SCOPED_TRACE(signal.message);
    StartedProgram program(board_.startFor("run"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    program.sendSignal(signal.number);
    const ProgramEnd end = program.wait();
    EXPECT_EQ(end.status, 128 + signal.number);
    EXPECT_EQ(board_.errorsOf("run"), signal.message);
    EXPECT_EQ(board_.outputOf("run"), kTerminalRestore);
    EXPECT_EQ(board_.files(), before);
    EXPECT_EQ(board_.read(BoardRun::kMono), kEarlierMono);
  }
  ::close(lock);
}

// `text` as one word of a POSIX shell's command line.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A reader that went away, or a full disk, stops the drawing, not the run:
// `qtally | head -c 10` used to kill it with SIGPIPE (status 141), with no
// bulletin and no word.
TEST_F(InterruptTest, AStandardOutputThatTakesNoMoreStopsTheDrawingNotTheRun) {
  const std::string log = busyLog(2000, BoardRun::kYesterday, BoardRun::kToday);
  layOut(log);
  const ProgramBoard::Result drawn = board_.run();
  ASSERT_EQ(drawn.status, 0) << drawn.errors;
  const std::string mono = board_.read(BoardRun::kMono);
  const std::string ansi = board_.read(BoardRun::kAnsi);
  const std::string cut =
      "qtally: warning: standard output took no more (%s), so the status screen was not drawn "
      "to the end; the run went on and wrote the bulletins\n";
  const auto warning = [&](const std::string& reason) {
    std::string text = cut;
    return text.replace(text.find("%s"), 2, reason);
  };

  // The pipe's reader is gone before the run writes: `true` has long ended
  // when the run starts.
  layOut(log);
  // (Appended to piece by piece: GCC 12 at -O3 warns falsely of a literal +
  // a string here.)
  std::string command = "{ sleep 1; cd ";
  command += shellQuoted(board_.boardDir().string());
  command += " && env";
  std::vector<std::string> words;
  for (const auto& [name, value] : ProgramBoard::fixedDateEnvironment()) {
    words.push_back(name + "=" + value);
  }
  for (const std::string& word : ProgramBoard::command()) words.push_back(word);
  for (const std::string& word : words) {
    command += ' ';
    command += shellQuoted(word);
  }
  const std::filesystem::path errors = board_.root() / "piped.err";
  const std::filesystem::path status = board_.root() / "piped.status";
  command += " 2>";
  command += shellQuoted(errors.string());
  command += "; echo $? >";
  command += shellQuoted(status.string());
  command += "; } | true";
  std::string shell = "sh -c ";
  shell += shellQuoted(command);
  ASSERT_EQ(std::system(shell.c_str()), 0);
  EXPECT_EQ(readFile(status), "0\n");
  EXPECT_EQ(readFile(errors), warning(std::strerror(EPIPE)));
  EXPECT_EQ(board_.read(BoardRun::kMono), mono);
  EXPECT_EQ(board_.read(BoardRun::kAnsi), ansi);

  // A full disk.
  layOut(log);
  ProgramStart full = board_.startFor("full");
  full.output = "/dev/full";
  const ProgramEnd end = runProgram(full);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(board_.errorsOf("full"), warning(std::strerror(ENOSPC)));
  EXPECT_EQ(board_.read(BoardRun::kMono), mono);
  EXPECT_EQ(board_.read(BoardRun::kAnsi), ansi);
}

}  // namespace
}  // namespace qtally
