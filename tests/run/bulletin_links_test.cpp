// Bulletins that are links, through the built program on a real directory.
// The replacement by a new file renamed into place turned a symbolic link
// into a plain file, so the board's real bulletin never changed again, and
// split a hard-linked bulletin from its other name.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bulletins/ansi_bulletin_writer.h"
#include "bulletins/mono_bulletin_writer.h"
#include "files/file_system.h"
#include "files/system_file_system.h"
#include "run/board_run.h"
#include "support/bytes_diff.h"
#include "support/callers_log.h"
#include "support/program_board.h"
#include "support/system_devices.h"
#include "support/temporary_directory.h"
#include "tally/display_rows.h"

namespace qtally {
namespace {

namespace fs = std::filesystem;

class BulletinLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProgramBoard::canFixDate()) GTEST_SKIP() << "faketime is not installed";
    ASSERT_TRUE(board_.made());
    board_.write("qtally.cfg", BoardRun::kConfig);
    board_.write(BoardRun::kLog, callWithDownloads(BoardRun::kToday, {"A.ZIP"}));
    fs::create_directory(board_.boardDir() / "bulletins");
  }

  fs::path at(const std::string& name) const { return board_.boardDir() / name; }
  // The permission bits of `name` (see filesHavePermissionBits).
  unsigned mode(const std::string& name) const {
    std::error_code error;
    const fs::perms perms = fs::status(at(name), error).permissions();
    return error ? 0 : static_cast<unsigned>(perms) & 07777;
  }
  bool symlinksCanBeMade() const { return canMakeSymlinks(board_.boardDir()); }
  std::string mono() const {
    return MonoBulletinWriter::rankedBytes({{FixedText<18>("A.ZIP"), CountField("1")}});
  }
  std::string ansi() const {
    return AnsiBulletinWriter::rankedBytes({{FixedText<18>("A.ZIP"), CountField("1")}});
  }
  // No temporary file left in the board or the bulletins directory.
  bool noTemporaryFile() const {
    for (const char* dir : {"", "bulletins"}) {
      for (const std::string& name : fileNames(board_.boardDir() / dir)) {
        if (name.find(".qtally-new") != std::string::npos) return false;
      }
    }
    return true;
  }

  ProgramBoard board_;
};

TEST_F(BulletinLinksTest, SymbolicLinksStayAndTheFileTheyNameGetsTheNewBulletin) {
  if (!symlinksCanBeMade()) GTEST_SKIP() << "no symbolic link can be made here";
  // TODAY.ANS -> bulletins/NEWEST.ANS -> BLT5.ANS (relative to bulletins/).
  board_.write("bulletins/BLT5.ANS", "yesterday's ANSI");
  fs::permissions(at("bulletins/BLT5.ANS"), fs::perms(0640));
  fs::create_symlink("BLT5.ANS", at("bulletins/NEWEST.ANS"));
  fs::create_symlink("bulletins/NEWEST.ANS", at("TODAY.ANS"));

  const ProgramBoard::Result r = board_.run();
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(fs::is_symlink(at("TODAY.ANS")));
  EXPECT_EQ(fs::read_symlink(at("TODAY.ANS")), "bulletins/NEWEST.ANS");
  EXPECT_EQ(fs::read_symlink(at("bulletins/NEWEST.ANS")), "BLT5.ANS");
  EXPECT_TRUE(sameBytes(ansi(), board_.read("bulletins/BLT5.ANS")));
  if (filesHavePermissionBits()) {
    EXPECT_EQ(mode("bulletins/BLT5.ANS"), 0640u);
  }
  EXPECT_TRUE(noTemporaryFile());
}

TEST_F(BulletinLinksTest, BothNamesOfAHardLinkedBulletinShowTheNewOne) {
  // TODAY.BUL is a second name of bulletins/BLT5.BUL.
  board_.write("bulletins/BLT5.BUL", "yesterday's mono");
  fs::permissions(at("bulletins/BLT5.BUL"), fs::perms(0604));
  fs::create_hard_link(at("bulletins/BLT5.BUL"), at("TODAY.BUL"));

  const ProgramBoard::Result r = board_.run();
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(fs::equivalent(at("TODAY.BUL"), at("bulletins/BLT5.BUL")));
  // The C runtime of Windows counts one name for every file; the file
  // system is asked.
  FileIdentity identity;
  ASSERT_EQ(SystemFileSystem().identify(at("TODAY.BUL").string(), &identity), 0);
  EXPECT_EQ(identity.links, 2u);
  EXPECT_TRUE(sameBytes(mono(), board_.read("bulletins/BLT5.BUL")));
  if (filesHavePermissionBits()) {
    EXPECT_EQ(mode("bulletins/BLT5.BUL"), 0604u);
  }
  EXPECT_TRUE(noTemporaryFile());
}

TEST_F(BulletinLinksTest, ADanglingLinkGetsItsFileCreated) {
  if (!symlinksCanBeMade()) GTEST_SKIP() << "no symbolic link can be made here";
  fs::create_symlink("bulletins/BLT6.ANS", at("TODAY.ANS"));
  const ProgramBoard::Result r = board_.run();
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(fs::is_symlink(at("TODAY.ANS")));
  EXPECT_TRUE(sameBytes(ansi(), board_.read("bulletins/BLT6.ANS")));
  EXPECT_TRUE(noTemporaryFile());
}

TEST_F(BulletinLinksTest, AChainOfLinksThatLoopsFailsLikeAMissingDirectory) {
  if (!symlinksCanBeMade()) GTEST_SKIP() << "no symbolic link can be made here";
  fs::create_symlink("LOOP.ANS", at("TODAY.ANS"));
  fs::create_symlink("TODAY.ANS", at("LOOP.ANS"));
  const ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors,
            "qtally: cannot create the ANSI bulletin 'TODAY.ANS' (qtally.cfg line 4): Too many "
            "levels of symbolic links\n");
  EXPECT_TRUE(fs::is_symlink(at("TODAY.ANS")));
  EXPECT_TRUE(sameBytes(mono(), board_.read("TODAY.BUL")));  // written before the ANSI one
  EXPECT_TRUE(board_.exists("file1.dat"));                   // left for the next run's reset
  EXPECT_TRUE(noTemporaryFile());
}

}  // namespace
}  // namespace qtally
