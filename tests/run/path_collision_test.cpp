// A qtally.cfg whose bulletin path names the callers log or qtally.cfg
// itself, however it is spelt, fails the run before any file is touched:
// without the check the run read the log and then replaced it with a
// bulletin, years of log gone with exit status 0. A log path naming a work
// file had the log deleted by the reset the same way.

#include "run/path_collision.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/memory_file_system.h"
#include "run/board_run.h"
#include "support/callers_log.h"
#include "support/program_board.h"
#include "support/temporary_directory.h"

namespace qtally {
namespace {

namespace fs = std::filesystem;

constexpr char kEarlier[] = "yesterday's bulletin\r\n";

std::string todaysLog() { return callWithDownloads(BoardRun::kToday, {"A.ZIP", "B.ZIP"}); }

std::string config(const std::string& log, const std::string& ansi, const std::string& mono) {
  return "b\r\ns\r\n" + log + "\r\n" + ansi + "\r\n" + mono + "\r\n";
}

// Shared by the in-memory test and the one that runs the built program. The latter also compares
// the text of why to find the case to leave out, so that wording must change in both places.
struct CollisionCase {
  const char* why;
  std::string config;
  std::string message;  // "" when the run is to go on
};

TEST(PathCollisionTest, ABulletinNamingTheLogOrTheConfigurationFailsBeforeAnyFileIsTouched) {
  const CollisionCase cases[] = {
      {"the ANSI bulletin is the log", config("CALLERS.LOG", "CALLERS.LOG", "TODAY.BUL"),
       "qtally: cannot write the ANSI bulletin 'CALLERS.LOG' (qtally.cfg line 4): it is the "
       "callers log\n"},
      {"the mono bulletin is the log", config("CALLERS.LOG", "TODAY.ANS", "CALLERS.LOG"),
       "qtally: cannot write the mono bulletin 'CALLERS.LOG' (qtally.cfg line 5): it is the "
       "callers log\n"},
      {"a symbolic link to the log", config("CALLERS.LOG", "LINK.LOG", "TODAY.BUL"),
       "qtally: cannot write the ANSI bulletin 'LINK.LOG' (qtally.cfg line 4): it is the callers "
       "log\n"},
      {"a hard link of the log", config("CALLERS.LOG", "TODAY.ANS", "HARD.LOG"),
       "qtally: cannot write the mono bulletin 'HARD.LOG' (qtally.cfg line 5): it is the callers "
       "log\n"},
      {"the log through a link, the bulletin by its name", config("LINK.LOG", "CALLERS.LOG", "B"),
       "qtally: cannot write the ANSI bulletin 'CALLERS.LOG' (qtally.cfg line 4): it is the "
       "callers log\n"},
      {"a bulletin is qtally.cfg", config("CALLERS.LOG", "TODAY.ANS", "qtally.cfg"),
       "qtally: cannot write the mono bulletin 'qtally.cfg' (qtally.cfg line 5): it is "
       "qtally.cfg\n"},
      // The reset at the start of a run deletes every work file.
      {"the log is a work file", config("file5.dat", "TODAY.ANS", "TODAY.BUL"),
       "qtally: cannot read the callers log 'file5.dat' (qtally.cfg line 3): it is the work file "
       "'file5.dat', which a run deletes\n"},
      {"a bulletin not there yet cannot be the log", config("CALLERS.LOG", "NEW.ANS", "NEW.BUL"),
       ""},
      {"a missing log collides with nothing", config("NOLOG.LOG", "NOLOG.LOG", "TODAY.BUL"),
       "qtally: cannot open the callers log 'NOLOG.LOG' (qtally.cfg line 3): No such file or "
       "directory\n"},
  };
  for (const CollisionCase& c : cases) {
    SCOPED_TRACE(c.why);
    BoardRun board;
    board.fs.addFile("qtally.cfg", c.config);
    board.fs.addFile(BoardRun::kLog, todaysLog());
    // Both links are made in every case, whether the configuration names them or not. One case
    // turns the usual order round: the log is configured as LINK.LOG and the bulletin has the
    // plain name, which the message quotes as written.
    board.fs.addSymlink("LINK.LOG", BoardRun::kLog);
    board.fs.addHardLink("HARD.LOG", BoardRun::kLog);
    board.fs.addFile(BoardRun::kAnsi, kEarlier);
    board.fs.addFile(BoardRun::kMono, kEarlier);
    board.fs.addFile("file5.dat", "\"LEFT.ZIP\",7\r\n");
    // Taken once every file is in place and before the run, with contents as well as names, so
    // that a file overwritten under its old name shows as a difference.
    std::map<std::string, std::optional<std::string>> before;
    for (const std::string& name : board.fs.fileNames()) before[name] = board.fs.contents(name);
    board.run();
    // This run goes on to its end and writes bulletins, so only the log is held to its old bytes.
    if (c.message.empty()) {
      EXPECT_EQ(board.status, 0) << board.errors;
      EXPECT_EQ(board.fs.contents(BoardRun::kLog), todaysLog());
      continue;
    }
    EXPECT_EQ(board.status, 1);
    EXPECT_EQ(board.errors, c.message);
    // Every collision message in the table has these words. The one for the missing log has not:
    // that run fails on opening the log, and nothing is claimed here about what it touched before.
    if (c.message.find("it is") == std::string::npos) continue;
    // Nothing touched: no file written, created or removed, nothing drawn.
    std::map<std::string, std::optional<std::string>> after;
    for (const std::string& name : board.fs.fileNames()) after[name] = board.fs.contents(name);
    EXPECT_EQ(after, before);
    // Equal contents alone would miss a file rewritten with the same bytes, or one created and
    // removed again. rfind from position 0 matches only at the start, so a result other than 0
    // means the operation does not begin with that word.
    for (const std::string& op : board.fs.operations()) {
      EXPECT_TRUE(op.rfind("open-write", 0) != 0 && op.rfind("open-update", 0) != 0 &&
                  op.rfind("remove", 0) != 0 && op.rfind("create", 0) != 0)
          << op;
    }
    for (int row = 1; row <= 24; ++row) EXPECT_TRUE(blankRow(board.screen, row)) << row;
  }
}

TEST(PathCollisionTest, AnIdentityThatCannotBeTakenFailsTheCheck) {
  MemoryFileSystem fs;
  fs.addFile("qtally.cfg", "cfg");
  fs.addFile("CALLERS.LOG", "log");
  // TODAY.ANS is not there either, but absence alone is no failure, as the case of the new
  // bulletins above shows, so the message must come from this injected EIO.
  fs.failOn("identify", "TODAY.ANS", EIO);
  const std::optional<Failure> failure =
      findPathCollision(fs, RunConfig{"CALLERS.LOG", "TODAY.ANS", "TODAY.BUL"});
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->message(),
            "cannot check the ANSI bulletin 'TODAY.ANS' (qtally.cfg line 4): Input/output error");
  fs.failOn("identify", "", ENOTSUP);  // a file system that keeps no identities
  // The log and the ANSI bulletin have the very same name here and still no collision is reported:
  // the check goes by identities, and ENOTSUP means there are none to compare, where EIO above is
  // a failure.
  EXPECT_FALSE(findPathCollision(fs, RunConfig{"CALLERS.LOG", "CALLERS.LOG", "B"}).has_value());
}

// The same through the built program on a real directory, with the spellings
// a sysop writes.
TEST(PathCollisionProgramTest, TheLogUnderAnySpellingIsNeverReplaced) {
  if (!ProgramBoard::canFixDate()) GTEST_SKIP() << "faketime is not installed";
  ProgramBoard board;
  ASSERT_TRUE(board.made());
  // canonical needs the directory to exist, hence its place after the check of made(). The same
  // string goes into the configuration and into the expected message, which quotes the path as
  // configured.
  const std::string dir = fs::canonical(board.boardDir()).string();
  // The last case climbs out of the directory and back in, so it needs the board's directory to be
  // called board.
  const CollisionCase cases[] = {
      {"the same name", config("CALLERS.LOG", "CALLERS.LOG", "TODAY.BUL"),
       "qtally: cannot write the ANSI bulletin 'CALLERS.LOG' (qtally.cfg line 4): it is the "
       "callers log\n"},
      {"a ./ in front", config("CALLERS.LOG", "TODAY.ANS", "./CALLERS.LOG"),
       "qtally: cannot write the mono bulletin './CALLERS.LOG' (qtally.cfg line 5): it is the "
       "callers log\n"},
      {"an absolute path", config("CALLERS.LOG", dir + "/CALLERS.LOG", "TODAY.BUL"),
       "qtally: cannot write the ANSI bulletin '" + dir +
           "/CALLERS.LOG' (qtally.cfg line 4): it is the callers log\n"},
      {"a symbolic link", config("CALLERS.LOG", "TODAY.ANS", "LINK.LOG"),
       "qtally: cannot write the mono bulletin 'LINK.LOG' (qtally.cfg line 5): it is the callers "
       "log\n"},
      {"a hard link", config("CALLERS.LOG", "HARD.LOG", "TODAY.BUL"),
       "qtally: cannot write the ANSI bulletin 'HARD.LOG' (qtally.cfg line 4): it is the callers "
       "log\n"},
      {"the log is a work file", config("./file5.dat", "TODAY.ANS", "TODAY.BUL"),
       "qtally: cannot read the callers log './file5.dat' (qtally.cfg line 3): it is the work "
       "file 'file5.dat', which a run deletes\n"},
      {"qtally.cfg through a directory", config("CALLERS.LOG", "../board/qtally.cfg", "TODAY.BUL"),
       "qtally: cannot write the ANSI bulletin '../board/qtally.cfg' (qtally.cfg line 4): it is "
       "qtally.cfg\n"},
  };
  // Where no symbolic link can be made, the case of one is left out.
  const bool symlinks = canMakeSymlinks(board.boardDir());
  for (const CollisionCase& c : cases) {
    SCOPED_TRACE(c.why);
    if (!symlinks && c.why == std::string("a symbolic link")) continue;
    // One directory serves every case, so it is emptied first: creating a link throws when its
    // name is taken. Removing LINK.LOG removes the link and not the log it leads to.
    for (const std::string& name : board.files()) fs::remove(board.boardDir() / name);
    board.write("qtally.cfg", c.config);
    board.write("CALLERS.LOG", todaysLog());
    // A symbolic link's target is resolved from the link's own directory, so the bare name will
    // do. The hard link needs the full path of a log already written.
    if (symlinks) fs::create_symlink("CALLERS.LOG", board.boardDir() / "LINK.LOG");
    fs::create_hard_link(board.boardDir() / "CALLERS.LOG", board.boardDir() / "HARD.LOG");
    board.write("TODAY.ANS", kEarlier);
    board.write("TODAY.BUL", kEarlier);
    board.write("file5.dat", "\"LEFT.ZIP\",7\r\n");
    const std::vector<std::string> before = board.files();
    const ProgramBoard::Result r = board.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, c.message);
    EXPECT_EQ(board.files(), before);
    EXPECT_EQ(board.read("CALLERS.LOG"), todaysLog());
    EXPECT_EQ(board.read("qtally.cfg"), c.config);
    EXPECT_EQ(board.read("TODAY.ANS"), kEarlier);
    EXPECT_EQ(board.read("TODAY.BUL"), kEarlier);
    EXPECT_EQ(board.read("file5.dat"), "\"LEFT.ZIP\",7\r\n");
    // A link replaced by a plain file would keep its name in the listing, so its type is checked
    // too. Where no link was made, is_symlink gives false for the absent name, which equals
    // symlinks.
    EXPECT_EQ(fs::is_symlink(board.boardDir() / "LINK.LOG"), symlinks);
  }
}

}  // namespace
}  // namespace qtally
