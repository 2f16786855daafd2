// The options through the built program, on a board in a real directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/callers_log.h"
#include "support/program_board.h"

namespace qtally {
namespace {

namespace fs = std::filesystem;

constexpr char kConfig[] = "Test board\r\nSysop\r\nCALLERS.LOG\r\nTODAY.ANS\r\nTODAY.BUL\r\n";
// Must be the date the board's fixed clock gives the program, or the log's downloads would not
// count as today's.
constexpr char kToday[] = "12/23/26";

struct ProgramOutput {
  int status = -1;
  std::string out;
  std::string errors;
};

// Runs the built program on a board directory of its own for each test, with the date held fixed.
// Tests write the board's files, run the program with some arguments, and then compare its exit
// status, its two output streams and the files left behind.
class CheckProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the fixed date the log would hold no downloads of today, so the tests are skipped
    // rather than failed.
    if (!ProgramBoard::canFixDate()) GTEST_SKIP() << "the faketime library is not installed";
    ASSERT_TRUE(board_.made());
  }

  void write(const std::string& name, std::string_view bytes) { board_.write(name, bytes); }
  std::string read(const std::string& name) { return board_.read(name); }
  ProgramOutput run(const std::vector<std::string>& arguments) {
    const ProgramBoard::Result r = board_.run(arguments);
    return {r.status, r.screen, r.errors};
  }
  // Every file of the board with its bytes and time of last change.
  std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot() const {
    // Comparing two of these maps finds a file that was added, removed or changed, and also one
    // rewritten with the same bytes, by its time.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const std::string& name : board_.files()) {
      files[name] = {board_.read(name), fs::last_write_time(board_.boardDir() / name)};
    }
    return files;
  }
  void clearBoard() {
    for (const std::string& name : board_.files()) fs::remove(board_.boardDir() / name);
  }
  // Gives three downloads of two names, as DOOM19S.ZIP comes twice. The old bulletins and the
  // leftover file5.dat show what a run does to the board: a normal run replaces the mono bulletin
  // and removes file5.dat, while --check must leave them all alone.
  void writeBoard() {
    write("qtally.cfg", kConfig);
    write("CALLERS.LOG", connectLine("2400", kToday) + downloadLine("DOOM19S.ZIP") +
                             downloadLine("PKZ204G.EXE") + downloadLine("DOOM19S.ZIP"));
    write("TODAY.ANS", "yesterday's ANSI bulletin");
    write("TODAY.BUL", "yesterday's mono bulletin");
    write("file5.dat", "\"LEFT.OVER\",9\r\n");
  }

  ProgramBoard board_;
};

bool holdsEscape(std::string_view text) { return text.find('\x1b') != std::string_view::npos; }

TEST_F(CheckProgramTest, HelpAndItsShortFormPrintOneTextAndTouchNothing) {
  writeBoard();
  const auto before = snapshot();
  const ProgramOutput help = run({"--help"});
  const ProgramOutput shortHelp = run({"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.out, help.out);
  EXPECT_FALSE(holdsEscape(help.out));
  std::size_t lines = 0;
  std::size_t widest = 0;
  std::size_t start = 0;
  while (start < help.out.size()) {
    const std::size_t end = help.out.find('\n', start);
    // This has to stop the test: going on with npos would set `start` back to 0 and the loop would
    // never end.
    ASSERT_NE(end, std::string::npos) << "the last line has no line end";
    widest = std::max(widest, end - start);
    ++lines;
    start = end + 1;
  }
  EXPECT_LE(lines, 40u);
  EXPECT_LE(widest, 80u);
  for (const char* topic : {"qtally.cfg", "--check", "--version", "Exit status", "man qtally"}) {
    EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CheckProgramTest, VersionIsTwoLines) {
  const ProgramOutput version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.errors, "");
  // With exactly two line feeds, the text after the first one must be the whole second line and
  // nothing more.
  ASSERT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 2) << version.out;
  EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "qtally 1.1");
  EXPECT_EQ(version.out.substr(version.out.find('\n') + 1),
            "Copyright (C) 2026 the qtally developers. MIT License.\n");
  EXPECT_FALSE(holdsEscape(version.out));
}

TEST_F(CheckProgramTest, AnyOtherArgumentListIsANormalRun) {
  struct Case {
    std::vector<std::string> arguments;
    const char* why;
  };
  // An option counts only as the sole argument, so "-h" followed by "1" still makes a normal run.
  const Case kCases[] = {
      {{"-help"}, "one dash is no long option"},
      {{"-h", "1"}, "the short help among other arguments"},
      {{"/N1"}, "a node switch from a timed event"},
      {{"3"}, "a node number from a timed event"},
      {{""}, "an empty argument"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Written anew for each case, so that the bulletin checked below comes from this run and
    // file5.dat is there to be removed.
    writeBoard();
    const ProgramOutput r = run(c.arguments);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(holdsEscape(r.out)) << "no status screen was drawn";
    EXPECT_NE(read("TODAY.BUL").find("DOOM19S.ZIP"), std::string::npos);
    EXPECT_FALSE(board_.exists("file5.dat")) << "the work files were not reset";
  }
}

TEST_F(CheckProgramTest, CheckReportsAndTouchesNoFile) {
  writeBoard();
  const auto before = snapshot();
  const ProgramOutput r = run({"--check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_FALSE(holdsEscape(r.out));
  ASSERT_FALSE(r.out.empty());
  ASSERT_EQ(r.out.back(), '\n');
  // The search starts before the final line feed, so it finds the end of the line before the last.
  // With a single line it gives npos, and last + 1 is then 0, the start of the report.
  const std::size_t last = r.out.rfind('\n', r.out.size() - 2);
  EXPECT_EQ(r.out.substr(last + 1),
            "verdict: today has 3 downloads of 2 names; the bulletins would list 2\n");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CheckProgramTest, CheckThatCannotReadPrintsOnlyTheMessage) {
  struct Case {
    std::string config;
    bool log;
    std::string message;
    const char* why;
  };
  const Case kCases[] = {
      {"", false,
       "qtally: cannot open 'qtally.cfg' in '" + board_.boardDir().string() +
           "': No such file or directory\n",
       "no qtally.cfg"},
      {kConfig, false,
       "qtally: cannot open the callers log 'CALLERS.LOG' (qtally.cfg line 3): No such file or "
       "directory\n",
       "no callers log"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Nothing of the case before may stay, as each case depends on a file being absent; an empty
    // `config` means that no qtally.cfg is written.
    clearBoard();
    if (!c.config.empty()) write("qtally.cfg", c.config);
    if (c.log) write("CALLERS.LOG", "");
    const ProgramOutput r = run({"--check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.errors, c.message);
  }
}

// A run killed outright leaves its new file beside the bulletin; --check
// names it with its age.
TEST_F(CheckProgramTest, ANewFileLeftByAKilledRunIsListedWithItsAge) {
  writeBoard();
  write("TODAY.BUL.4711-1.qtally-new", "half a bulletin");
  const fs::path left = board_.boardDir() / "TODAY.BUL.4711-1.qtally-new";
  // Five hours before the time the run sees.
  std::tm fakeNow = {};
  // tm_year counts from 1900 and tm_mon from 0, so 11 is December. The -1 in tm_isdst lets mktime
  // work out daylight saving time. Noon less five hours makes the file date from 07:00 local time.
  fakeNow.tm_year = 2026 - 1900;
  fakeNow.tm_mon = 11;
  fakeNow.tm_mday = 23;
  fakeNow.tm_hour = 12;
  fakeNow.tm_isdst = -1;
  const auto then =
      std::chrono::system_clock::from_time_t(std::mktime(&fakeNow)) - std::chrono::hours(5);
  // The file clock may count from another epoch than the system clock, so the time is converted
  // first.
  fs::last_write_time(left, std::chrono::file_clock::from_sys(then));
  const ProgramOutput r = run({"--check"});
  ASSERT_EQ(r.status, 0) << r.errors;
  // The line feed in front ties the match to the start of a line.
  EXPECT_NE(r.out.find("\n  left by a run that was killed: 'TODAY.BUL.4711-1.qtally-new', 5 hours "
                       "old\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nwarning: 1 file left by runs that were killed"), std::string::npos);
  // The leftover file is only reported, never removed or changed.
  EXPECT_EQ(read("TODAY.BUL.4711-1.qtally-new"), "half a bulletin");
}

}  // namespace
}  // namespace qtally
