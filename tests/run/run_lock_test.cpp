// One run at a time in a board directory: a run holds qtally.cfg locked for
// its whole length; a second one waits for it, silently unless standard
// error is a terminal, up to 120 s, and then runs as if it had not waited,
// or fails without touching anything.
// Two runs side by side shared the work files: both exited 0 and published a
// bulletin with no rows, or one failed replacing file3.dat.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/memory_file_system.h"
#include "files/system_file_system.h"
#include "run/board_run.h"
#include "run/console.h"
#include "run/run_driver.h"
#include "support/callers_log.h"
#include "support/program_board.h"
#include "support/program_run.h"
#include "support/screen_console.h"

namespace qtally {
namespace {

std::string todaysLog() { return callWithDownloads(BoardRun::kToday, {"A.ZIP", "B.ZIP", "A.ZIP"}); }

// A screen that notes how long the run had waited for the lock when it was
// first drawn on, and whether the lock was held at every drawing.
class WatchingConsole : public Console {
 public:
  explicit WatchingConsole(const MemoryFileSystem& fs) : fs_(fs) {}
  void clear() override {
    note();
    screen.clear();
  }
  void setColour(int foreground, int background) override {
    note();
    screen.setColour(foreground, background);
  }
  void locate(int row, int column) override {
    note();
    screen.locate(row, column);
  }
  void printLine(std::string_view text) override {
    note();
    screen.printLine(text);
  }
  void restore() override { screen.restore(); }

  ScreenConsole screen;
  std::optional<std::int64_t> waitedWhenFirstDrawn;
  bool lockedThroughout = true;

 private:
  void note() {
    if (!waitedWhenFirstDrawn) waitedWhenFirstDrawn = fs_.pausedMilliseconds();
    lockedThroughout = lockedThroughout && fs_.locked("qtally.cfg");
  }
  const MemoryFileSystem& fs_;
};

TEST(RunLockTest, ASecondRunWaitsSilentlyThenRunsAsIfItHadNot) {
  BoardRun unwaited;
  unwaited.fs.addFile(BoardRun::kLog, todaysLog());
  ASSERT_EQ(unwaited.run(), 0) << unwaited.errors;

  BoardRun board;
  board.fs.addFile(BoardRun::kLog, todaysLog());
  board.fs.holdLockElsewhere("qtally.cfg", 5000);
  WatchingConsole console(board.fs);
  RunDriver driver(board.fs, console, board.clock, board.errorStream);
  EXPECT_EQ(driver.run(), 0);
  EXPECT_EQ(board.errorStream.str(), "");
  EXPECT_EQ(board.fs.pausedMilliseconds(), 5000);
  EXPECT_EQ(console.waitedWhenFirstDrawn, 5000);
  EXPECT_TRUE(console.lockedThroughout);
  EXPECT_FALSE(board.fs.locked("qtally.cfg"));
  EXPECT_TRUE(sameScreen(unwaited.screen, console.screen));
  for (const char* name : {BoardRun::kMono, BoardRun::kAnsi}) {
    EXPECT_EQ(board.fs.contents(name), unwaited.fs.contents(name)) << name;
  }
  EXPECT_EQ(board.fs.fileNames(), unwaited.fs.fileNames());
}

TEST(RunLockTest, ALockHeldFor120SecondsFailsTheRunWithoutTouchingAnything) {
  BoardRun board;
  board.fs.addFile(BoardRun::kLog, todaysLog());
  board.fs.addFile(BoardRun::kMono, "earlier");
  board.fs.addFile("file3.dat", "\"LEFT.ZIP\",2\r\n");
  board.fs.holdLockElsewhere("qtally.cfg", -1);
  EXPECT_EQ(board.run(), 1);
  EXPECT_EQ(board.errors, "qtally: cannot lock 'qtally.cfg': another run has held it for 120 s\n");
  EXPECT_EQ(board.fs.pausedMilliseconds(), 120000);
  for (const std::string& op : board.fs.operations()) {
    EXPECT_TRUE(op == "lock qtally.cfg" || op == "pause 100") << op;
  }
  EXPECT_EQ(board.fs.contents(BoardRun::kMono), "earlier");
  EXPECT_EQ(board.fs.contents("file3.dat"), "\"LEFT.ZIP\",2\r\n");
  for (int row = 1; row <= 24; ++row) EXPECT_TRUE(blankRow(board.screen, row)) << row;
}

// Runs of the built program on a real directory.
class RunLockProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProgramBoard::canFixDate()) GTEST_SKIP() << "faketime is not installed";
    ASSERT_TRUE(board_.made());
    board_.write("qtally.cfg", BoardRun::kConfig);
  }

  // Locks qtally.cfg as another run would; released when the test ends.
  void holdLock() {
    ASSERT_EQ(disk_.tryLock((board_.boardDir() / "qtally.cfg").string(), &lock_), 0);
  }
  void releaseLock() { lock_.reset(); }
  void TearDown() override { releaseLock(); }

  ProgramBoard board_;
  SystemFileSystem disk_;
  std::unique_ptr<FileLock> lock_;
};

TEST_F(RunLockProgramTest, TwoRunsStartedTogetherBothEndWellAndAgreeWithOneRun) {
  // A run scans megabytes and thins its tally.
  board_.write(BoardRun::kLog, busyLog(20000, BoardRun::kYesterday, BoardRun::kToday));
  const ProgramBoard::Result single = board_.run();
  ASSERT_EQ(single.status, 0) << single.errors;
  const std::string mono = board_.read(BoardRun::kMono);
  const std::string ansi = board_.read(BoardRun::kAnsi);
  const std::vector<std::string> files = board_.files();
  ASSERT_GT(mono.size(), 351u + 56u * 100u);  // a ranked bulletin with many rows

  // The second run starts at the first one's start, during its scan, its
  // tally and its bulletins, and just after its end.
  for (int delay : {0, 1, 2, 5, 10, 20, 30, 50, 80, 120, 160, 220, 300}) {
    SCOPED_TRACE("second run started " + std::to_string(delay) + " ms after the first");
    StartedProgram first(board_.startFor("first"));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    StartedProgram second(board_.startFor("second"));
    const ProgramEnd firstEnd = first.wait();
    const ProgramEnd secondEnd = second.wait();
    EXPECT_EQ(firstEnd.status, 0) << board_.errorsOf("first");
    EXPECT_EQ(secondEnd.status, 0) << board_.errorsOf("second");
    EXPECT_EQ(board_.errorsOf("first"), "");
    EXPECT_EQ(board_.errorsOf("second"), "");
    EXPECT_EQ(board_.outputOf("first"), single.screen);
    EXPECT_EQ(board_.outputOf("second"), single.screen);
    EXPECT_TRUE(board_.read(BoardRun::kMono) == mono);
    EXPECT_TRUE(board_.read(BoardRun::kAnsi) == ansi);
    EXPECT_EQ(board_.files(), files);
    if (HasFailure()) break;
  }
}

TEST_F(RunLockProgramTest, AWaitingRunShowsAndTouchesNothingUntilTheLockIsFree) {
  board_.write(BoardRun::kLog, todaysLog());
  const ProgramBoard::Result unwaited = board_.run();
  ASSERT_EQ(unwaited.status, 0) << unwaited.errors;
  board_.write(BoardRun::kMono, "earlier");
  const std::vector<std::string> before = board_.files();

  holdLock();
  StartedProgram waiting(board_.startFor("waiting"));
  // Past the second after which a run on a terminal would say that it waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(board_.outputOf("waiting"), "");
  EXPECT_EQ(board_.errorsOf("waiting"), "");
  EXPECT_EQ(board_.files(), before);
  EXPECT_EQ(board_.read(BoardRun::kMono), "earlier");
  releaseLock();
  const ProgramEnd end = waiting.wait();
  EXPECT_EQ(end.status, 0) << board_.errorsOf("waiting");
  EXPECT_EQ(board_.errorsOf("waiting"), "");
  EXPECT_EQ(board_.outputOf("waiting"), unwaited.screen);
  EXPECT_NE(board_.read(BoardRun::kMono), "earlier");
}

TEST_F(RunLockProgramTest, ALockHeldPastTheWaitFailsTheRunAndTouchesNothing) {
  if (!startsHaveTheirOwnClock()) {
    GTEST_SKIP() << "the program's clock cannot be sped up here (under Wine it shares the "
                    "tests' clock), and a real wait of 120 s is too long for a test";
  }
  board_.write(BoardRun::kLog, todaysLog());
  board_.write(BoardRun::kMono, "earlier");
  board_.write("file2.dat", "\"LEFT.ZIP\"\r\n");
  const std::vector<std::string> before = board_.files();
  // The clock a thousand times as fast: the 120 s wait takes a moment.
  board_.setEnvironment("FAKETIME", std::string("@") + ProgramBoard::kFakeNow + " x1000");
  holdLock();
  const auto started = std::chrono::steady_clock::now();
  const ProgramBoard::Result r = board_.run(60);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "qtally: cannot lock 'qtally.cfg': another run has held it for 120 s\n");
  EXPECT_EQ(board_.files(), before);
  EXPECT_EQ(board_.read(BoardRun::kMono), "earlier");
  EXPECT_EQ(board_.read("file2.dat"), "\"LEFT.ZIP\"\r\n");
  // It waited, at the faster clock's pace: not the real 120 s, nor none.
  EXPECT_GT(took, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace qtally
