// Bulletins that are links, through the built program on a real directory.
// The replacement by a new file renamed into place turned a symbolic link
// into a plain file, so the board's real bulletin never changed again, and
// split a hard-linked bulletin from its other name.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "bulletins/ansi_bulletin_writer.h"
#include "bulletins/mono_bulletin_writer.h"
#include "run/board_run.h"
#include "support/bytes_diff.h"
#include "support/callers_log.h"
#include "support/program_board.h"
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
  unsigned mode(const std::string& name) const {
    struct stat st;
    return ::stat(at(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::string mono() const {
    return MonoBulletinWriter::rankedBytes({{FixedText<18>("A.ZIP"), FixedText<3>("1")}});
  }
  std::string ansi() const {
    return AnsiBulletinWriter::rankedBytes({{FixedText<18>("A.ZIP"), FixedText<3>("1")}});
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

TEST_F(BulletinLinksTest, LinksStayAndTheFilesTheyNameGetTheNewBulletins) {
  // TODAY.ANS -> bulletins/NEWEST.ANS -> BLT5.ANS (relative to bulletins/);
  // TODAY.BUL is a second name of bulletins/BLT5.BUL.
  board_.write("bulletins/BLT5.ANS", "yesterday's ANSI");
  fs::permissions(at("bulletins/BLT5.ANS"), fs::perms(0640));
  fs::create_symlink("BLT5.ANS", at("bulletins/NEWEST.ANS"));
  fs::create_symlink("bulletins/NEWEST.ANS", at("TODAY.ANS"));
  board_.write("bulletins/BLT5.BUL", "yesterday's mono");
  fs::permissions(at("bulletins/BLT5.BUL"), fs::perms(0604));
  fs::create_hard_link(at("bulletins/BLT5.BUL"), at("TODAY.BUL"));

  const ProgramBoard::Result r = board_.run();
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(fs::is_symlink(at("TODAY.ANS")));
  EXPECT_EQ(fs::read_symlink(at("TODAY.ANS")), "bulletins/NEWEST.ANS");
  EXPECT_EQ(fs::read_symlink(at("bulletins/NEWEST.ANS")), "BLT5.ANS");
  EXPECT_TRUE(sameBytes(ansi(), board_.read("bulletins/BLT5.ANS")));
  EXPECT_EQ(mode("bulletins/BLT5.ANS"), 0640u);
  EXPECT_TRUE(fs::equivalent(at("TODAY.BUL"), at("bulletins/BLT5.BUL")));
  EXPECT_EQ(fs::hard_link_count(at("TODAY.BUL")), 2u);
  EXPECT_TRUE(sameBytes(mono(), board_.read("bulletins/BLT5.BUL")));
  EXPECT_EQ(mode("bulletins/BLT5.BUL"), 0604u);
  EXPECT_TRUE(noTemporaryFile());
}

TEST_F(BulletinLinksTest, ADanglingLinkGetsItsFileCreated) {
  fs::create_symlink("bulletins/BLT6.ANS", at("TODAY.ANS"));
  const ProgramBoard::Result r = board_.run();
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(fs::is_symlink(at("TODAY.ANS")));
  EXPECT_TRUE(sameBytes(ansi(), board_.read("bulletins/BLT6.ANS")));
  EXPECT_TRUE(noTemporaryFile());
}

TEST_F(BulletinLinksTest, AChainOfLinksThatLoopsFailsLikeAMissingDirectory) {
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
