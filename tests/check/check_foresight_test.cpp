// --check against a real run on the same board in a real directory: for each
// path that a run cannot write, the verdict gives the very message the run
// ends with, and a board the run writes gets no such verdict.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/callers_log.h"
#include "support/program_board.h"
#include "support/system_devices.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace qtally {
namespace {

namespace fs = std::filesystem;

constexpr char kToday[] = "12/23/26";
constexpr std::string_view kFailsAtOnce = "a run fails at once: ";

std::string config(std::string_view log, std::string_view ansi, std::string_view mono) {
  std::string text = "Test board\r\nSysop\r\n";
  for (std::string_view line : {log, ansi, mono}) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string todaysLog() {
  return connectLine("2400", kToday) + downloadLine("DOOM19S.ZIP") + downloadLine("PKZ204G.EXE");
}

// The report's last line, without its line end.
std::string verdictOf(const std::string& report) {
  if (report.empty() || report.back() != '\n') return {};
  const std::size_t start = report.rfind('\n', report.size() - 2);
  return report.substr(start == std::string::npos ? 0 : start + 1,
                       report.size() - 1 - (start == std::string::npos ? 0 : start + 1));
}

// The failure the verdict foresees, as a run's one line on standard error.
std::optional<std::string> foreseenMessage(const std::string& report) {
  const std::string verdict = verdictOf(report);
  const std::size_t at = verdict.find(kFailsAtOnce);
  if (at == std::string::npos) return std::nullopt;
  return "qtally: " + verdict.substr(at + kFailsAtOnce.size()) + "\n";
}

bool hasLineStarting(const std::string& report, std::string_view start) {
  std::string lines = "\n";
  lines += report;
  std::string wanted = "\n";
  wanted += start;
  return lines.find(wanted) != std::string::npos;
}

class CheckForesightTest : public ProgramBoardTest {
 protected:
  // Runs --check, then a real run, on the board as it stands; the verdict
  // must give exactly the failure the run meets, or none when it meets none.
  // Answers the report.
  std::string expectTheVerdictOfTheRun(const std::vector<std::string>& prefix = {}) {
    const ProgramBoard::Result check = runWith(prefix, {"--check"});
    EXPECT_EQ(check.status, 0) << check.errors;
    EXPECT_EQ(check.errors, "");
    const ProgramBoard::Result run = runWith(prefix, {});
    const std::optional<std::string> foreseen = foreseenMessage(check.screen);
    if (run.status == 0) {
      EXPECT_FALSE(foreseen) << "the run wrote its bulletins; the verdict: "
                             << verdictOf(check.screen);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(foreseen.value_or("no failure foreseen: " + verdictOf(check.screen) + "\n"),
                run.errors);
    }
    return check.screen;
  }

  // A run with `prefix` in front of the program (a change of user), or
  // straight.
  ProgramBoard::Result runWith(const std::vector<std::string>& prefix,
                               const std::vector<std::string>& arguments) {
    if (prefix.empty()) return board_.run(arguments);
    ProgramStart start = board_.startFor("prefixed", arguments);
    std::vector<std::string> words(prefix.begin() + 1, prefix.end());
    // The settings reach the program through env, after the change of
    // user: the faketime library preloaded into the prefix would make its
    // shared memory as this user, which the program could not open.
    words.push_back("/usr/bin/env");
    for (const auto& [name, value] : start.environment) words.push_back(name + "=" + value);
    start.environment.clear();
    words.push_back(start.program.string());
    words.insert(words.end(), start.arguments.begin(), start.arguments.end());
    start.program = prefix.front();
    start.arguments = words;
    const ProgramEnd end = runProgram(start);
    EXPECT_EQ(end.startFailure, "");
    return {end.status, board_.errorsOf("prefixed"), board_.outputOf("prefixed")};
  }
};

TEST_F(CheckForesightTest, EachBulletinPathARunCannotWriteIsForeseenWithItsMessage) {
  struct Case {
    std::string ansi;
    std::string mono;
    const char* warning;  // how the warning line begins
    const char* why;
  };
  std::vector<Case> cases = {
      {"TODAY.ANS", "NODIR/TODAY.BUL",
       "warning: qtally.cfg line 5, the mono bulletin 'NODIR/TODAY.BUL': a run cannot write it",
       "the mono bulletin in a directory that does not exist"},
      {"BULLETINS", "TODAY.BUL",
       "warning: qtally.cfg line 4, the ANSI bulletin 'BULLETINS': a run cannot write it",
       "the ANSI bulletin's path is a directory"},
      {"", "TODAY.BUL",
       "warning: qtally.cfg line 4, the ANSI bulletin '': a run cannot write it "
       "(No such file or directory): the line is empty",
       "an empty line 4"},
      {"TODAY.BUL/TODAY.ANS", "TODAY.BUL",
       "warning: qtally.cfg line 4, the ANSI bulletin 'TODAY.BUL/TODAY.ANS': a run cannot write it",
       "a file where a directory of the path should be"},
  };
  if (const std::string full = fullDevicePath(); !full.empty()) {
    cases.push_back({"TODAY.ANS", full, "warning: qtally.cfg line 5, the mono bulletin",
                     "a device that is full"});
  }
  for (const DevicePath& device : devicePaths()) {
    // Whatever a run makes of a device as a bulletin, --check says the same.
    cases.push_back({device.path, "TODAY.BUL", nullptr, device.what});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const std::string& name : board_.files()) fs::remove_all(board_.boardDir() / name);
    fs::create_directory(board_.boardDir() / "BULLETINS");
    board_.write("qtally.cfg", config("CALLERS.LOG", c.ansi, c.mono));
    board_.write("CALLERS.LOG", todaysLog());
    board_.write("TODAY.BUL", "yesterday's mono bulletin");
    const std::string report = expectTheVerdictOfTheRun();
    if (c.warning != nullptr) {
      EXPECT_TRUE(foreseenMessage(report)) << report;
      EXPECT_TRUE(hasLineStarting(report, c.warning)) << report;
    }
  }
}

TEST_F(CheckForesightTest, ACallersLogThatIsAWorkFileGetsTheRunsMessage) {
  board_.write("qtally.cfg", config("file1.dat", "TODAY.ANS", "TODAY.BUL"));
  board_.write("file1.dat", todaysLog());
  const std::string report = expectTheVerdictOfTheRun();
  EXPECT_EQ(foreseenMessage(report),
            "qtally: cannot read the callers log 'file1.dat' (qtally.cfg line 3): it is the work "
            "file 'file1.dat', which a run deletes\n")
      << report;
  EXPECT_EQ(board_.read("file1.dat"), todaysLog());
}

#if !defined(_WIN32)
TEST_F(CheckForesightTest, AReadOnlyBoardDirectoryIsForeseenForAnotherUser) {
  // Root writes any directory: the runs are made as nobody.
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "needs root and setpriv to run the program as another user";
  }
  const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups"};
  board_.write("qtally.cfg", config("CALLERS.LOG", "TODAY.ANS", "TODAY.BUL"));
  board_.write("CALLERS.LOG", todaysLog());
  fs::permissions(board_.root(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(board_.boardDir(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
  const std::string report = expectTheVerdictOfTheRun(asNobody);
  EXPECT_EQ(foreseenMessage(report), "qtally: cannot create 'file1.dat' in '" +
                                         board_.boardDir().string() + "': Permission denied\n")
      << report;
  EXPECT_TRUE(hasLineStarting(report,
                              "warning: a run cannot make its work files in the board "
                              "directory '" +
                                  board_.boardDir().string() + "' (Permission denied)"))
      << report;

  // The board's own directory writable, the bulletins' one not.
  fs::create_directory(board_.boardDir() / "BULLETINS");
  fs::permissions(board_.boardDir(), fs::perms::all);
  fs::permissions(board_.boardDir() / "BULLETINS",
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  board_.write("qtally.cfg", config("CALLERS.LOG", "TODAY.ANS", "BULLETINS/TODAY.BUL"));
  const std::string bulletinReport = expectTheVerdictOfTheRun(asNobody);
  EXPECT_EQ(foreseenMessage(bulletinReport),
            "qtally: cannot create the mono bulletin 'BULLETINS/TODAY.BUL' (qtally.cfg line 5): "
            "Permission denied\n")
      << bulletinReport;
}

TEST_F(CheckForesightTest, AReadOnlyFileSystemIsForeseen) {
  const fs::path disk = board_.root() / "disk";
  fs::create_directory(disk);
  if (const std::string why = mountReadOnlyDisk(disk); !why.empty()) GTEST_SKIP() << why;
  board_.write("qtally.cfg", config("CALLERS.LOG", disk.string() + "/TODAY.ANS", "TODAY.BUL"));
  board_.write("CALLERS.LOG", todaysLog());
  const std::string report = expectTheVerdictOfTheRun();
  unmountSmallDisk(disk);
  EXPECT_EQ(foreseenMessage(report), "qtally: cannot create the ANSI bulletin '" + disk.string() +
                                         "/TODAY.ANS' (qtally.cfg line 4): Read-only file system\n")
      << report;
}
#endif

}  // namespace
}  // namespace qtally
