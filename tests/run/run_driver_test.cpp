// Whole runs inside the test process, on a board held in memory: what the
// screen shows at each end of a run, what the run leaves on disk, and the
// message of a failure.

#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletins/ansi_bulletin.h"
#include "bulletins/mono_bulletin.h"
#include "run/board_run.h"
#include "support/callers_log.h"
#include "support/environment.h"
#include "tally/display_rows.h"

namespace qtally {
namespace {

class RunDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board.fs.addFile(BoardRun::kMono, std::string(BoardRun::kEarlierMono));
    board.fs.addFile(BoardRun::kAnsi, std::string(BoardRun::kEarlierAnsi));
  }
  void expectEarlierBulletins() {
    EXPECT_EQ(board.fs.contents(BoardRun::kMono), std::string(BoardRun::kEarlierMono));
    EXPECT_EQ(board.fs.contents(BoardRun::kAnsi), std::string(BoardRun::kEarlierAnsi));
  }

  BoardRun board;
};

TEST_F(RunDriverTest, ANormalDayEndsWithTheRankedBulletinsAndTheScreenOfANormalEnd) {
  board.fs.addFile(BoardRun::kLog,
                   callWithDownloads(BoardRun::kYesterday, {"OLD.ZIP"}) +
                       callWithDownloads(BoardRun::kToday, {"B.ZIP", "A.ZIP", "A.ZIP"}));
  ASSERT_EQ(board.run(), 0) << board.errors;
  EXPECT_EQ(board.errors, "");

  const DisplayRows rows = displayRows({{"A.ZIP", "2"}, {"B.ZIP", "1"}});
  EXPECT_EQ(board.fs.contents(BoardRun::kMono), mono_bulletin::rankedBytes(rows));
  EXPECT_EQ(board.fs.contents(BoardRun::kAnsi), ansi_bulletin::rankedBytes(rows));
  EXPECT_EQ(board.fs.fileNames(),
            (std::vector<std::string>{"CALLERS.LOG", "TODAY.ANS", "TODAY.BUL", "qtally.cfg"}));

  const ScreenConsole& screen = board.screen;
  expectTitleBlock(screen);
  EXPECT_TRUE(shows(screen, 9, 31, std::string(25, ' '), 15, 0));
  EXPECT_TRUE(shows(screen, 11, 33, "Today's Downloads", 14, 0));
  EXPECT_TRUE(shows(screen, 11, 52, " 3 ", 15, 0));
  EXPECT_TRUE(shows(screen, 13, 32, "Sorting File Information", 12, 0));
  EXPECT_TRUE(blankRow(screen, 15));
  EXPECT_TRUE(shows(screen, 17, 33, "Creating MONO Bulletin.", 7, 0));
  EXPECT_TRUE(shows(screen, 18, 33, "Creating ANSI Bulletin.", 9, 0));
  EXPECT_EQ(screen.cursorRow(), 19);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.foreground(), 9);
  EXPECT_EQ(screen.background(), 0);
}

TEST_F(RunDriverTest, ADayWithoutDownloadsKeepsTheBlinkingLineAndShowsACountOfZero) {
  board.fs.addFile(BoardRun::kLog, callWithDownloads(BoardRun::kYesterday, {"OLD.ZIP"}) +
                                       callWithDownloads(BoardRun::kToday, {}));
  ASSERT_EQ(board.run(), 0) << board.errors;

  EXPECT_EQ(board.fs.contents(BoardRun::kMono), mono_bulletin::noDownloadsBytes());
  EXPECT_EQ(board.fs.contents(BoardRun::kAnsi), ansi_bulletin::noDownloadsBytes());
  const ScreenConsole& screen = board.screen;
  expectTitleBlock(screen);
  EXPECT_TRUE(shows(screen, 9, 31, "  Analyzing CALLERS.LOG ", 28, 0));
  EXPECT_TRUE(shows(screen, 11, 33, "Today's Downloads", 14, 0));
  EXPECT_TRUE(shows(screen, 11, 52, " 0 ", 15, 0));
  EXPECT_TRUE(blankRow(screen, 13));
  EXPECT_TRUE(shows(screen, 17, 32, "Creating MONO Bulletin.", 7, 0));
  EXPECT_TRUE(shows(screen, 18, 32, "Creating ANSI Bulletin.", 9, 0));
  EXPECT_EQ(screen.cursorRow(), 19);
}

// A console that counts the drawing calls made after the first restore.
class EndWatchingConsole : public ScreenConsole {
 public:
  void clear() override {
    drawn();
    ScreenConsole::clear();
  }
  void setColour(int foreground, int background) override {
    drawn();
    ScreenConsole::setColour(foreground, background);
  }
  void locate(int row, int column) override {
    drawn();
    ScreenConsole::locate(row, column);
  }
  void printLine(std::string_view text) override {
    drawn();
    ScreenConsole::printLine(text);
  }
  int drawnAfterRestore = 0;

 private:
  // The comparison adds 1 for a drawing call once a restore has happened, and 0 before that. Each
  // override calls this before passing the call on, so the count is taken with the restore state
  // as it was when the call arrived.
  void drawn() { drawnAfterRestore += restoreCount() > 0; }
};

// Three ways to end are tried: ranked bulletins, no downloads, and a failure with exit status 1.
// In each the console must be restored exactly once, with nothing drawn afterwards.
TEST_F(RunDriverTest, EveryEndRestoresTheConsoleOnceAfterTheLastDrawing) {
  struct EndCase {
    const char* name;
    const char* log;  // nullptr: no callers log, a failure
  } cases[] = {{"normal", "today"}, {"no downloads", "yesterday"}, {"failure", nullptr}};
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardRun run;
    // The null pointer has to be tested first, because a string_view must not be built from it.
    if (c.log) {
      run.fs.addFile(BoardRun::kLog,
                     callWithDownloads(std::string_view(c.log) == "today" ? BoardRun::kToday
                                                                          : BoardRun::kYesterday,
                                       {"A.ZIP"}));
    }
    EndWatchingConsole console;
    // The driver is built by hand so that it draws on the watching console instead of the board's
    // own screen.
    RunDriver driver(run.fs, console, run.clock, run.errorStream);
    EXPECT_EQ(driver.run(), c.log ? 0 : 1);
    EXPECT_EQ(console.restoreCount(), 1);
    EXPECT_EQ(console.drawnAfterRestore, 0);
  }
}

TEST_F(RunDriverTest, ACountResetDuringTheScanLeavesTheTailOfTheLongerCount) {
  // 100 downloads today, one of another date (the count goes back to 0,
  // nothing is drawn), then one more today: " 1 " over " 100 " leaves the
  // last 0 in column 55.
  std::string log = callWithDownloads(BoardRun::kToday, std::vector<std::string>(100, "A.ZIP"));
  log += callWithDownloads(BoardRun::kYesterday, {"OLD.ZIP"});
  log += callWithDownloads(BoardRun::kToday, {"B.ZIP"});
  board.fs.addFile(BoardRun::kLog, log);
  ASSERT_EQ(board.run(), 0) << board.errors;

  EXPECT_TRUE(shows(board.screen, 11, 52, " 1 0 ", 15, 0));
  // The reset is of the count only: the names of today met before it stay in
  // the download list and are ranked; the other day's name is not extracted.
  const DisplayRows rows = displayRows({{"A.ZIP", "100"}, {"B.ZIP", "1"}});
  EXPECT_EQ(board.fs.contents(BoardRun::kMono), mono_bulletin::rankedBytes(rows));
}

TEST_F(RunDriverTest, TheResetRemovesWhatAnEarlierRunLeftBehind) {
  // All five work files are planted with a plausible entry. Today has no downloads, so whatever is
  // missing at the end was removed and not merely overwritten by new data.
  for (const char* name : {"file1.dat", "file2.dat", "file3.dat", "file4.dat", "file5.dat"}) {
    board.fs.addFile(name, "\"LEFT.ZIP\",7\r\n");
  }
  board.fs.addFile(BoardRun::kLog, callWithDownloads(BoardRun::kToday, {}));
  ASSERT_EQ(board.run(), 0) << board.errors;
  EXPECT_EQ(board.fs.fileNames(),
            (std::vector<std::string>{"CALLERS.LOG", "TODAY.ANS", "TODAY.BUL", "qtally.cfg"}));
}

TEST_F(RunDriverTest, ADirectoryInTheWayOfAWorkFileEndsTheRunAfterTheTitle) {
  for (const char* name : {"file1.dat", "file4.dat"}) {
    SCOPED_TRACE(name);
    BoardRun run;
    run.fs.addFile(BoardRun::kMono, std::string(BoardRun::kEarlierMono));
    run.fs.addFile(BoardRun::kLog, callWithDownloads(BoardRun::kToday, {"A.ZIP"}));
    run.fs.addDirectory(name);
    EXPECT_EQ(run.run(), 1);
    // The message says in which directory the run was making the file.
    EXPECT_EQ(run.errors,
              std::string("qtally: cannot create '") + name + "' in '/board': Is a directory\n");
    expectTitleBlock(run.screen);
    EXPECT_TRUE(blankRow(run.screen, 9));
    EXPECT_EQ(run.fs.contents(BoardRun::kMono), std::string(BoardRun::kEarlierMono));
    EXPECT_FALSE(run.fs.exists(BoardRun::kAnsi));
  }
}

// SetUp adds no callers log. The blinking line is drawn before the log is opened, so it is on the
// screen when the opening fails, while the count on row 11 has not been drawn yet.
TEST_F(RunDriverTest, AMissingCallersLogEndsTheRunWithTheBlinkingLineShown) {
  EXPECT_EQ(board.run(), 1);
  EXPECT_EQ(
      board.errors,
      "qtally: cannot open the callers log 'CALLERS.LOG' (qtally.cfg line 3): No such file or "
      "directory\n");
  expectTitleBlock(board.screen);
  EXPECT_TRUE(shows(board.screen, 9, 31, "  Analyzing CALLERS.LOG ", 28, 0));
  EXPECT_TRUE(blankRow(board.screen, 11));
  expectEarlierBulletins();
  EXPECT_EQ(board.fs.fileNames(),
            (std::vector<std::string>{"TODAY.ANS", "TODAY.BUL", "qtally.cfg"}));
}

TEST_F(RunDriverTest, AMissingConfigurationLeavesAClearedScreenAndTouchesNothing) {
  MemoryFileSystem& fs = board.fs;
  fs.remove("qtally.cfg");
  // Taken after the removal, so that the slice compared below holds only the run's own operations.
  const std::size_t before = fs.operationCount();
  EXPECT_EQ(board.run(), 1);
  EXPECT_EQ(board.errors,
            "qtally: cannot open 'qtally.cfg' in '/board': No such file or directory\n");
  for (int row = 1; row <= 24; ++row) EXPECT_TRUE(blankRow(board.screen, row)) << row;
  // The attempt to lock the configuration is the single operation recorded: the run stops there,
  // before any work file or bulletin is reached.
  EXPECT_EQ(std::vector<std::string>(fs.operations().begin() + before, fs.operations().end()),
            (std::vector<std::string>{"lock qtally.cfg"}));
  expectEarlierBulletins();
}

TEST_F(RunDriverTest, TodaysDownloadsWithoutANameGiveRankedBulletinsWithNoRows) {
  // "Downloaded file:" with a name that has no extension yields nothing, so
  // no download list is written; the count is still 1.
  board.fs.addFile(BoardRun::kLog,
                   connectLine("2400", BoardRun::kToday) + "   Downloaded file: A.B (Z)\r\n");
  ASSERT_EQ(board.run(), 0) << board.errors;
  EXPECT_EQ(board.fs.contents(BoardRun::kMono), mono_bulletin::rankedBytes({}));
  EXPECT_EQ(board.fs.contents(BoardRun::kAnsi), ansi_bulletin::rankedBytes({}));
  EXPECT_EQ(board.fs.fileNames(),
            (std::vector<std::string>{"CALLERS.LOG", "TODAY.ANS", "TODAY.BUL", "qtally.cfg"}));
  EXPECT_TRUE(shows(board.screen, 11, 52, " 1 ", 15, 0));
}

TEST_F(RunDriverTest, AThinningPassIsShownAndLeavesOnlyTheThinnedTally) {
  std::vector<std::string> names;
  // Names F1000.ZIP to F1200.ZIP, 201 different ones. Starting at 1000 keeps them all the same
  // length.
  for (int i = 0; i < 201; ++i)
    names.push_back(std::string("F").append(std::to_string(1000 + i)).append(".ZIP"));
  // The second F1000.ZIP makes it the only name with two downloads, and so the only one that
  // reaches the threshold of 2.
  names.push_back("F1000.ZIP");
  board.fs.addFile(BoardRun::kLog, callWithDownloads(BoardRun::kToday, names));
  // Built here and not through board.run(), so that the driver can be asked for its threshold
  // after the run.
  RunDriver driver(board.fs, board.screen, board.clock, board.errorStream);
  ASSERT_EQ(driver.run(), 0) << board.errorStream.str();
  EXPECT_EQ(driver.keepThreshold(), 2);
  // The other 200 names had one download each and are gone from the tally.
  EXPECT_EQ(board.fs.contents("file5.dat"), "\"F1000.ZIP\",2\r\n");
  EXPECT_EQ(board.fs.fileNames(), (std::vector<std::string>{"CALLERS.LOG", "TODAY.ANS", "TODAY.BUL",
                                                            "file5.dat", "qtally.cfg"}));
  EXPECT_TRUE(shows(board.screen, 15, 1, "Thinning files.....", 12, 0));
  // The thinning message parks the cursor at row 20, but the next texts are placed by their own
  // positions, so nothing is printed there.
  EXPECT_TRUE(blankRow(board.screen, 20));
  EXPECT_TRUE(shows(board.screen, 17, 33, "Creating MONO Bulletin.", 7, 0));
}

// A log large enough to be scanned in stretches on several threads, whose
// file operations fail one after another (the n-th of the run, EIO): every
// such run fails with one message line and keeps yesterday's bulletins
// when a read failed, wherever in whichever stretch the read falls. (The reads of the
// stretches come in no fixed order, so the runs are told apart by number,
// not by place.)
TEST(RunDriverThreadsTest, AFailedOperationInAScanInStretchesEndsTheRunWithOneMessage) {
  setEnvironmentVariable("QTALLY_THREADS", "4");
  std::string log;
  while (log.size() < (9u << 20)) {
    log += callWithDownloads(BoardRun::kYesterday, {"OLD.ZIP", "OLDER.ZIP"});
  }
  log += callWithDownloads(BoardRun::kToday, {"B.ZIP", "A.ZIP", "A.ZIP"});
  std::size_t operations = 0;
  std::optional<std::string> cleanMono;
  std::optional<std::string> cleanAnsi;
  {
    BoardRun clean;
    clean.fs.addFile(BoardRun::kLog, log);
    ASSERT_EQ(clean.run(), 0) << clean.errors;
    operations = clean.fs.operationCount();
    cleanMono = clean.fs.contents(BoardRun::kMono);
    cleanAnsi = clean.fs.contents(BoardRun::kAnsi);
  }
  const DisplayRows rows = displayRows({{"A.ZIP", "2"}, {"B.ZIP", "1"}});
  ASSERT_EQ(cleanMono, mono_bulletin::rankedBytes(rows));
  for (std::size_t n = 1; n <= operations; n += 1 + operations / 40) {
    SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(operations) + " fails");
    BoardRun board;
    board.fs.addFile(BoardRun::kLog, log);
    board.fs.addFile(BoardRun::kMono, std::string(BoardRun::kEarlierMono));
    board.fs.addFile(BoardRun::kAnsi, std::string(BoardRun::kEarlierAnsi));
    board.fs.failOperation(n, EIO);
    const int status = board.run();
    if (status == 0) {
      // Only a look at the log that the result does not rest on may fail
      // unseen: its size, asked to cut it into stretches (it is then
      // scanned on one thread), or a read for a stretch's first line start,
      // or of a stretch scanned again or left unused. The run is then the
      // clean one.
      ASSERT_GE(board.fs.operations().size(), n);
      const std::string& failed = board.fs.operations()[n - 1];
      EXPECT_TRUE(failed == "size CALLERS.LOG" || failed == "read CALLERS.LOG") << failed;
      EXPECT_EQ(board.fs.contents(BoardRun::kMono), cleanMono);
      EXPECT_EQ(board.fs.contents(BoardRun::kAnsi), cleanAnsi);
      continue;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::count(board.errors.begin(), board.errors.end(), '\n'), 1) << board.errors;
    EXPECT_EQ(board.errors.rfind("qtally: ", 0), 0u) << board.errors;
    if (board.errors.find("cannot read 'CALLERS.LOG'") != std::string::npos) {
      EXPECT_EQ(board.fs.contents(BoardRun::kMono), std::string(BoardRun::kEarlierMono));
      EXPECT_EQ(board.fs.contents(BoardRun::kAnsi), std::string(BoardRun::kEarlierAnsi));
    }
  }
  setEnvironmentVariable("QTALLY_THREADS", nullptr);
}

}  // namespace
}  // namespace qtally
