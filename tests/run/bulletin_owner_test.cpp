// Bulletins and what lies beside them, through the built program on a real
// directory of a POSIX system: owners and groups, and the new files that a
// killed run leaves. A run as root (from root's crontab) replaced the board
// user's bulletins with files of root's, so that a bulletin of mode 640
// locked the board out; a link at the one name of the new file was
// followed, and a read-only leftover there failed every later run.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bulletins/ansi_bulletin.h"
#include "bulletins/mono_bulletin.h"
#include "run/board_run.h"
#include "support/bytes_diff.h"
#include "support/callers_log.h"
#include "support/program_board.h"
#include "support/program_run.h"
#include "support/temporary_directory.h"
#include "support/temporary_files.h"
#include "tally/display_rows.h"

namespace qtally {
namespace {

namespace fs = std::filesystem;

// The user and group nobody, which the board's user stands for here.
constexpr uid_t kBoardUser = 65534;
constexpr gid_t kBoardGroup = 65534;

class BulletinOwnerTest : public ProgramBoardTest {
 protected:
  void SetUp() override {
    ProgramBoardTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    board_.write("qtally.cfg", BoardRun::kConfig);
    board_.write(BoardRun::kLog, callWithDownloads(BoardRun::kToday, {"A.ZIP"}));
  }

  std::string path(const std::string& name) const { return (board_.boardDir() / name).string(); }
  struct stat statOf(const std::string& name) const {
    struct stat st = {};
    EXPECT_EQ(::lstat(path(name).c_str(), &st), 0) << name;
    return st;
  }
  static std::string mono() { return mono_bulletin::rankedBytes(displayRows({{"A.ZIP", "1"}})); }
  static std::string ansi() { return ansi_bulletin::rankedBytes(displayRows({{"A.ZIP", "1"}})); }
};

TEST_F(BulletinOwnerTest, ARunAsRootKeepsTheOwnerGroupAndModeOfTheBoardUsersBulletins) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file another owner";
  for (const char* name : {BoardRun::kMono, BoardRun::kAnsi}) {
    board_.write(name, "yesterday's");
    ASSERT_EQ(::chown(path(name).c_str(), kBoardUser, kBoardGroup), 0);
    ASSERT_EQ(::chmod(path(name).c_str(), 0640), 0);
  }
  const ino_t before = statOf(BoardRun::kMono).st_ino;
  const ProgramBoard::Result r = board_.run();
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(sameBytes(mono(), board_.read(BoardRun::kMono)));
  EXPECT_TRUE(sameBytes(ansi(), board_.read(BoardRun::kAnsi)));
  for (const char* name : {BoardRun::kMono, BoardRun::kAnsi}) {
    SCOPED_TRACE(name);
    const struct stat st = statOf(name);
    EXPECT_EQ(st.st_uid, kBoardUser);
    EXPECT_EQ(st.st_gid, kBoardGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  EXPECT_NE(statOf(BoardRun::kMono).st_ino, before) << "replaced by a new file";
  EXPECT_EQ(temporaryFiles(board_.files()), std::vector<std::string>{});
}

// A run as the board's user over a bulletin of root's that it may write but
// not give to root: written in place, the bulletin stays root's.
TEST_F(BulletinOwnerTest, ARunThatMayNotGiveTheOwnerWritesTheBulletinInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "the test switches to another user, which needs root";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  fs::permissions(board_.root(), fs::perms(0755));
  fs::permissions(board_.boardDir(), fs::perms(0777));
  board_.write(BoardRun::kMono, "yesterday's, root's");
  ASSERT_EQ(::chmod(path(BoardRun::kMono).c_str(), 0666), 0);
  // The ANSI bulletin is the board user's own: replaced as usual.
  board_.write(BoardRun::kAnsi, "yesterday's, the board's");
  ASSERT_EQ(::chown(path(BoardRun::kAnsi).c_str(), kBoardUser, kBoardGroup), 0);
  const ino_t monoBefore = statOf(BoardRun::kMono).st_ino;
  const ino_t ansiBefore = statOf(BoardRun::kAnsi).st_ino;

  // setpriv switches to nobody and starts env, which preloads the faketime
  // library into the program alone: preloaded into setpriv, run as root,
  // its shared memory would be closed to the program.
  ProgramStart start = board_.startFor("nobody");
  std::vector<std::string> words = {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                    "/usr/bin/env"};
  for (const auto& [name, value] : ProgramBoard::fixedDateEnvironment()) {
    words.push_back(name + "=" + value);
  }
  words.push_back(start.program.string());
  start.arguments.insert(start.arguments.begin(), words.begin(), words.end());
  start.program = "/usr/bin/setpriv";
  start.environment.clear();
  const ProgramEnd end = runProgram(start);
  ASSERT_EQ(end.status, 0) << board_.errorsOf("nobody");
  EXPECT_EQ(board_.errorsOf("nobody"), "");

  EXPECT_TRUE(sameBytes(mono(), board_.read(BoardRun::kMono)));
  const struct stat monoAfter = statOf(BoardRun::kMono);
  EXPECT_EQ(monoAfter.st_uid, 0u);
  EXPECT_EQ(monoAfter.st_gid, 0u);
  EXPECT_EQ(monoAfter.st_ino, monoBefore) << "written in place";
  EXPECT_TRUE(sameBytes(ansi(), board_.read(BoardRun::kAnsi)));
  EXPECT_EQ(statOf(BoardRun::kAnsi).st_uid, kBoardUser);
  EXPECT_NE(statOf(BoardRun::kAnsi).st_ino, ansiBefore) << "replaced by a new file";
  EXPECT_EQ(temporaryFiles(board_.files()), std::vector<std::string>{});
}

// What earlier versions left at the one name of their new file, and a link
// put there, are left alone: the link's file is not written, the read-only
// leftover fails no run.
TEST_F(BulletinOwnerTest, ALinkOrAReadOnlyLeftoverBesideABulletinIsLeftAlone) {
  const std::string logCopy = "a copy of the callers log\r\n";
  board_.write("LOG.COPY", logCopy);
  fs::create_symlink("LOG.COPY", path(std::string(BoardRun::kAnsi) + ".qtally-new"));
  board_.write(BoardRun::kMono, "yesterday's");
  ASSERT_EQ(::chmod(path(BoardRun::kMono).c_str(), 0444), 0);
  board_.write(std::string(BoardRun::kMono) + ".qtally-new", "left by a killed run");
  ASSERT_EQ(::chmod(path(std::string(BoardRun::kMono) + ".qtally-new").c_str(), 0444), 0);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const ProgramBoard::Result r = board_.run();
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(sameBytes(mono(), board_.read(BoardRun::kMono)));
    EXPECT_TRUE(sameBytes(ansi(), board_.read(BoardRun::kAnsi)));
    EXPECT_EQ(statOf(BoardRun::kMono).st_mode & 07777, 0444u);
    EXPECT_EQ(board_.read("LOG.COPY"), logCopy);
    EXPECT_TRUE(fs::is_symlink(path(std::string(BoardRun::kAnsi) + ".qtally-new")));
    EXPECT_EQ(board_.read(std::string(BoardRun::kMono) + ".qtally-new"), "left by a killed run");
  }
}

}  // namespace
}  // namespace qtally
