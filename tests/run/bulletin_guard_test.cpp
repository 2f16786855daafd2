// A bulletin path of qtally.cfg that names a file no bulletin can be fails
// the run before any file is touched. With lines 3 and 4 swapped, the run
// read yesterday's ANSI bulletin as the log, found no call and wrote the
// "No Downloads Yet" box over the real callers log with exit status 0; a
// bulletin path naming a work file had its new bulletin deleted by the run.
// Named pipes and devices as qtally.cfg or a bulletin: a pipe held the run
// up until it was killed.

#include "run/bulletin_guard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bulletins/ansi_bulletin.h"
#include "bulletins/mono_bulletin.h"
#include "files/memory_file_system.h"
#include "run/board_run.h"
#include "support/bytes_diff.h"
#include "support/callers_log.h"
#include "support/program_board.h"
#include "support/system_devices.h"
#include "support/temporary_directory.h"

namespace qtally {
namespace {

namespace fs = std::filesystem;

std::string config(const std::string& log, const std::string& ansi, const std::string& mono) {
  return "b\r\ns\r\n" + log + "\r\n" + ansi + "\r\n" + mono + "\r\n";
}

// A callers log of `calls` calls of today, each with a download.
std::string logOfCalls(int calls) {
  std::string log;
  // The same name is downloaded in each call, so the log tallies to a single row: logOfCalls(2)
  // gives A.ZIP with 2, the row the program tests below rank as their expected bulletin.
  for (int i = 0; i < calls; ++i) log += callWithDownloads(BoardRun::kToday, {"A.ZIP"});
  return log;
}

// What the run says for a bulletin path that no bulletin can be.
std::string refused(const std::string& bulletin, const std::string& reason) {
  // The text is the whole error output, with the 8 characters of "qtally: " in front and one
  // newline at the end. The --check test cuts exactly these off again to get the bare message.
  return "qtally: cannot write the " + bulletin + ": " + reason + "\n";
}

// Rows of a ranked bulletin that list a name holding a connection marker.
DisplayRows rowsWithASpeedInAName() { return displayRows({{"chat 2400.zi", "1"}}); }

// Every file of a board in memory with its bytes.
std::map<std::string, std::optional<std::string>> snapshot(const MemoryFileSystem& fs) {
  std::map<std::string, std::optional<std::string>> files;
  // The map is keyed by name, so comparing two snapshots shows a file added, removed or changed,
  // whatever order the names come in.
  for (const std::string& name : fs.fileNames()) files[name] = fs.contents(name);
  return files;
}

// One configuration and what the run must say to it. The message is compared as a whole, so it
// fixes the bulletin, the path as spelled in the configuration, the line and the reason.
struct GuardCase {
  const char* why;
  std::string config;
  std::string message;  // "" when the run is to go on and replace the bulletins
};

// The board each case starts from: a callers log of 1,234 calls, the
// bulletins of an earlier day, a leftover file5.dat and a few files a
// bulletin path may name.
void seedBoard(BoardRun& board, const std::string& cfg) {
  // BoardRun's constructor has already added a qtally.cfg with the default names; the text of the
  // case has to take its place before the run.
  board.fs.addFile("qtally.cfg", cfg);
  board.fs.addFile(BoardRun::kLog, logOfCalls(1234));
  board.fs.addFile(BoardRun::kAnsi, std::string(BoardRun::kEarlierAnsi));
  board.fs.addFile(BoardRun::kMono, std::string(BoardRun::kEarlierMono));
  board.fs.addFile("file5.dat", "\"LEFT.ZIP\",7\r\n");
  // A single connection of yesterday without a download: enough to count as a log, and the case
  // that needs the singular "1 call" in the message.
  board.fs.addFile("ONE.LOG", connectLine("14400", BoardRun::kYesterday));
  // The two sizes lie on either side of the limit: 1,048,577 bytes is refused, 1,048,576 is still
  // replaced. Neither text holds a call, so size alone decides.
  board.fs.addFile("BIG.BUL", std::string(kLargestBulletinBytes + 1, 'x'));
  board.fs.addFile("MIB.BUL", std::string(kLargestBulletinBytes, 'x'));
  const std::string ours = mono_bulletin::rankedBytes(rowsWithASpeedInAName());
  board.fs.addFile("OURS.BUL", ours);
  // OURS.BUL and CUT.BUL hold the same listed name with "2400" in it. What differs is the end: cut
  // before @PAUSE@, the name is counted as one call and the file is refused.
  board.fs.addFile("CUT.BUL", ours.substr(0, ours.find("@PAUSE@")));
  board.fs.addFile("OTHER.BUL", "Welcome to the board!\r\nNew files every day.\r\n");
  // Nothing in the name LEFT.BUL points to a work file, so it can be recognised only as the same
  // file as file5.dat, which therefore has to be on the board.
  board.fs.addHardLink("LEFT.BUL", "file5.dat");
  // No file2.dat is added, so this link dangles. There is no file to compare, and the refusal has
  // to come from the name the link leads to.
  board.fs.addSymlink("LINK.ANS", "file2.dat");
  board.fs.addDirectory("/board");
  // Needed by the case sub/file1.dat, which is expected to succeed: the run has to be able to
  // create a bulletin in this directory.
  board.fs.addDirectory("sub");
}

// Runs a table of configurations on a board in memory. A case with a message must stop with status
// 1 and leave no trace; one with an empty message must finish with status 0 and an unchanged log.
TEST(BulletinGuardTest, ABulletinPathNamingAFileNoBulletinCanBeFailsBeforeAnyFileIsTouched) {
  const std::string ansi4 = "ANSI bulletin 'CALLERS.LOG' (qtally.cfg line 4)";
  const GuardCase cases[] = {
      {"lines 3 and 4 swapped", config("TODAY.ANS", "CALLERS.LOG", "TODAY.BUL"),
       refused(ansi4, "it holds 1,234 calls of a callers log; is it meant for line 3?")},
      {"lines 3 and 5 swapped", config("TODAY.BUL", "TODAY.ANS", "CALLERS.LOG"),
       refused("mono bulletin 'CALLERS.LOG' (qtally.cfg line 5)",
               "it holds 1,234 calls of a callers log; is it meant for line 3?")},
      {"a log of one call", config("CALLERS.LOG", "ONE.LOG", "TODAY.BUL"),
       refused("ANSI bulletin 'ONE.LOG' (qtally.cfg line 4)",
               "it holds 1 call of a callers log; is it meant for line 3?")},
      {"one byte over 1 MiB", config("CALLERS.LOG", "TODAY.ANS", "BIG.BUL"),
       refused("mono bulletin 'BIG.BUL' (qtally.cfg line 5)",
               "it is 1,048,577 bytes, larger than any bulletin")},
      {"a work file by its name", config("CALLERS.LOG", "TODAY.ANS", "file3.dat"),
       refused("mono bulletin 'file3.dat' (qtally.cfg line 5)",
               "it is the work file 'file3.dat', which a run deletes")},
      {"a work file after ./", config("CALLERS.LOG", "././file1.dat", "TODAY.BUL"),
       refused("ANSI bulletin '././file1.dat' (qtally.cfg line 4)",
               "it is the work file 'file1.dat', which a run deletes")},
      {"a work file under the board's absolute path",
       config("CALLERS.LOG", "/board/file4.dat", "TODAY.BUL"),
       refused("ANSI bulletin '/board/file4.dat' (qtally.cfg line 4)",
               "it is the work file 'file4.dat', which a run deletes")},
      {"a hard link of a work file there", config("CALLERS.LOG", "LEFT.BUL", "TODAY.BUL"),
       refused("ANSI bulletin 'LEFT.BUL' (qtally.cfg line 4)",
               "it is the work file 'file5.dat', which a run deletes")},
      {"a symbolic link to a work file not there", config("CALLERS.LOG", "TODAY.ANS", "LINK.ANS"),
       refused("mono bulletin 'LINK.ANS' (qtally.cfg line 5)",
               "it is the work file 'file2.dat', which a run deletes")},
      {"the ANSI line is looked at first", config("CALLERS.LOG", "BIG.BUL", "file1.dat"),
       refused("ANSI bulletin 'BIG.BUL' (qtally.cfg line 4)",
               "it is 1,048,577 bytes, larger than any bulletin")},
      {"a bulletin of ours cut before its @PAUSE@ end",
       config("CALLERS.LOG", "TODAY.ANS", "CUT.BUL"),
       refused("mono bulletin 'CUT.BUL' (qtally.cfg line 5)",
               "it holds 1 call of a callers log; is it meant for line 3?")},
      // Still replaced:
      {"exactly 1 MiB of text without a call", config("CALLERS.LOG", "MIB.BUL", "TODAY.BUL"), ""},
      {"a bulletin of ours listing 'chat 2400.zip'", config("CALLERS.LOG", "TODAY.ANS", "OURS.BUL"),
       ""},
      {"another program's bulletin", config("CALLERS.LOG", "OTHER.BUL", "TODAY.BUL"), ""},
      {"a work file's name in another directory",
       config("CALLERS.LOG", "sub/file1.dat", "TODAY.BUL"), ""},
      {"no work file's name", config("CALLERS.LOG", "file6.dat", "file1.da"), ""},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.why);
    // A new board for each case, because an accepted run replaces bulletins and the list of
    // operations must hold those of one run only.
    BoardRun board;
    seedBoard(board, c.config);
    const auto before = snapshot(board.fs);
    board.run();
    if (c.message.empty()) {
      EXPECT_EQ(board.status, 0) << board.errors;
      // Status 0 alone would not be enough: a run that wrote a bulletin over the log could also
      // end with it. The log must still have its 1,234 calls.
      EXPECT_EQ(board.fs.contents(BoardRun::kLog), logOfCalls(1234));
      continue;
    }
    EXPECT_EQ(board.status, 1);
    EXPECT_EQ(board.errors, c.message);
    // Nothing touched: no file written, created or removed, nothing drawn.
    EXPECT_TRUE(snapshot(board.fs) == before);
    // Equal snapshots would miss a file rewritten with the same bytes, or one created and removed
    // again; the list of operations shows both. Opens for reading are allowed, as the check has to
    // look into the bulletins.
    for (const std::string& op : board.fs.operations()) {
      // With position 0, rfind can match only at the start of the string, so each part reads "does
      // not begin with". A path that happens to contain "remove" does no harm.
      EXPECT_TRUE(op.rfind("open-write", 0) != 0 && op.rfind("open-update", 0) != 0 &&
                  op.rfind("remove", 0) != 0 && op.rfind("create", 0) != 0)
          << op;
    }
    for (int row = 1; row <= 24; ++row) EXPECT_TRUE(blankRow(board.screen, row)) << row;
  }
}

// Calls the check directly and passes the name rules in, so the Windows and the POSIX spellings
// are both tested on whichever system the tests run.
TEST(BulletinGuardTest, AWorkFileIsFoundUnderEverySpellingOfTheFileSystem) {
  // The two expectations stand side by side because one path can name a work file under one set of
  // rules and an ordinary file under the other.
  struct NameCase {
    const char* path;
    const char* windows;  // the work file under Windows' rules, or nullptr
    const char* posix;    // and under POSIX rules
  };
  // The Windows column expects case to be ignored, a backslash to separate directories, and dots
  // and spaces at the end of a name to be dropped. Under POSIX rules these are other file names:
  // "file2.dat." is not file2.dat. An added extension or another directory clears the name under
  // both.
  const NameCase cases[] = {
      {"file3.dat", "file3.dat", "file3.dat"}, {"FILE3.DAT", "file3.dat", nullptr},
      {".\\File1.Dat", "file1.dat", nullptr},  {"file2.dat.", "file2.dat", nullptr},
      {"file4.dat  ", "file4.dat", nullptr},   {"file5.dat.bak", nullptr, nullptr},
      {"sub/file5.dat", nullptr, nullptr},
  };
  // No work file or bulletin is added, so a match can come only from the spelling of the path.
  // That also lets one file system serve all the cases.
  MemoryFileSystem fs;
  fs.addDirectory("sub");
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.path);
    for (const bool windows : {true, false}) {
      const std::optional<BulletinRefusal> refusal =
          findBulletinRefusal(fs, RunConfig{"CALLERS.LOG", "TODAY.ANS", c.path},
                              windows ? kWindowsNameRules : kPosixNameRules);
      const char* expected = windows ? c.windows : c.posix;
      if (expected == nullptr) {
        // The message is streamed only when the expectation fails, that is when there is a
        // refusal, so the empty optional is not dereferenced.
        EXPECT_FALSE(refusal.has_value()) << refusal->failure.message();
        continue;
      }
      // ASSERT rather than EXPECT: the lines below read through the optional, so the test has to
      // end here if it is empty.
      ASSERT_TRUE(refusal.has_value()) << (windows ? "windows" : "posix");
      EXPECT_EQ(refusal->kind, BulletinRefusal::Kind::kWorkFile);
      EXPECT_EQ(refusal->line, kMonoBulletinLine);
      EXPECT_EQ(refusal->failure.reason,
                "it is the work file '" + std::string(expected) + "', which a run deletes");
    }
  }
}

// A read error is not a refusal. The check throws a Failure whose text starts with "cannot check",
// where a refused path is reported with "cannot write".
TEST(BulletinGuardTest, ABulletinThatCannotBeReadFailsTheCheck) {
  MemoryFileSystem fs;
  fs.addFile("TODAY.ANS", "yesterday's bulletin\r\n");
  fs.failOn("read", "TODAY.ANS", EIO);
  std::optional<BulletinRefusal> refusal;
  try {
    refusal = findBulletinRefusal(fs, RunConfig{"CALLERS.LOG", "TODAY.ANS", "TODAY.BUL"});
    // Reached only if the check returned normally, which would mean that the read error was
    // swallowed.
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(),
              "cannot check the ANSI bulletin 'TODAY.ANS' (qtally.cfg line 4): Input/output "
              "error");
  }
}

// A file system on which qtally.cfg, or one bulletin, is a named pipe: it is
// no plain file, and an open for writing finds no reader.
class PipeFileSystem : public MemoryFileSystem {
 public:
  explicit PipeFileSystem(std::string pipe) : pipe_(std::move(pipe)) {}
  FileKind kind(const std::string& path) override {
    // Only the exact spelling given to the constructor is the pipe; other paths behave as in the
    // base class.
    return path == pipe_ ? FileKind::kOther : MemoryFileSystem::kind(path);
  }
  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    if (path != pipe_) return MemoryFileSystem::open(path, mode, file);
    // Counted before the mode is looked at, so a read attempt shows in opens() just as a write
    // does.
    ++opens_;
    // ENXIO is what POSIX gives for a non-blocking open for writing of a pipe without a reader. In
    // both modes the call fails at once and leaves *file as it was.
    return mode == OpenMode::kRead ? EAGAIN : ENXIO;
  }
  int opens() const { return opens_; }

 private:
  std::string pipe_;
  int opens_ = 0;
};

// Each block has its own file system, so its count of opens starts at 0.
TEST(BulletinGuardTest, APipeIsNeverReadAndOneWithoutAReaderFailsTheRunAtOnce) {
  {
    SCOPED_TRACE("a pipe as the mono bulletin");
    PipeFileSystem fs(BoardRun::kMono);
    fs.addFile("qtally.cfg", std::string(BoardRun::kConfig));
    fs.addFile(BoardRun::kLog, logOfCalls(2));
    ScreenConsole screen;
    FixedClock clock{CivilDate{2026, 12, 23}};
    std::ostringstream errors;
    // The guard lets the pipe pass, and the run fails later, when it opens the bulletin to write.
    // That is why the message says "cannot create" and not "cannot write".
    EXPECT_EQ(RunDriver(fs, screen, clock, errors).run(), 1);
    EXPECT_EQ(errors.str(),
              "qtally: cannot create the mono bulletin 'TODAY.BUL' (qtally.cfg line 5): it is a "
              "pipe that no program is reading, or a device that is not there\n");
    // Opened once, to be written; never to be read by the guard.
    EXPECT_EQ(fs.opens(), 1);
  }
  {
    SCOPED_TRACE("a pipe as qtally.cfg");
    PipeFileSystem fs("qtally.cfg");
    // The text behind the name is a valid configuration, so the kind of the file is the only
    // reason to fail. The 0 opens below show that the kind is asked for before any open.
    fs.addFile("qtally.cfg", std::string(BoardRun::kConfig));
    ScreenConsole screen;
    FixedClock clock{CivilDate{2026, 12, 23}};
    std::ostringstream errors;
    EXPECT_EQ(RunDriver(fs, screen, clock, errors).run(), 1);
    EXPECT_EQ(errors.str(), "qtally: cannot read 'qtally.cfg': it is not a regular file\n");
    EXPECT_EQ(fs.opens(), 0);
  }
}

// The same through the built program on a real directory.
class BulletinGuardProgramTest : public ProgramBoardTest {
 protected:
  void writeBoard(const std::string& cfg) {
    // Files of the previous case go first, work files and bulletins included; otherwise they would
    // show up in the next comparison.
    for (const std::string& name : board_.files()) fs::remove(board_.boardDir() / name);
    board_.write("qtally.cfg", cfg);
    board_.write(BoardRun::kLog, logOfCalls(1234));
    board_.write(BoardRun::kAnsi, BoardRun::kEarlierAnsi);
    board_.write(BoardRun::kMono, BoardRun::kEarlierMono);
    board_.write("file5.dat", "\"LEFT.ZIP\",7\r\n");
    // 3 * 1,048,576 = 3,145,728 bytes, the number the message has to show with its separators.
    board_.write("BIG.BUL", std::string(3 * 1024 * 1024, ' '));
  }
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const std::string& name : board_.files()) all[name] = board_.read(name);
    return all;
  }
};

TEST_F(BulletinGuardProgramTest, ARefusedBulletinPathLeavesEveryFileAndCheckForeseesIt) {
  // The canonical form is absolute and free of links. The same string goes into the configuration
  // and into the expected message.
  const std::string dir = fs::canonical(board_.boardDir()).string();
  std::vector<GuardCase> cases = {
      {"lines 3 and 4 swapped", config("TODAY.ANS", "CALLERS.LOG", "TODAY.BUL"),
       refused("ANSI bulletin 'CALLERS.LOG' (qtally.cfg line 4)",
               "it holds 1,234 calls of a callers log; is it meant for line 3?")},
      {"lines 3 and 5 swapped", config("TODAY.BUL", "TODAY.ANS", "CALLERS.LOG"),
       refused("mono bulletin 'CALLERS.LOG' (qtally.cfg line 5)",
               "it holds 1,234 calls of a callers log; is it meant for line 3?")},
      {"a file of 3 MiB", config("CALLERS.LOG", "BIG.BUL", "TODAY.BUL"),
       refused("ANSI bulletin 'BIG.BUL' (qtally.cfg line 4)",
               "it is 3,145,728 bytes, larger than any bulletin")},
      {"a work file after ./", config("CALLERS.LOG", "TODAY.ANS", "./file3.dat"),
       refused("mono bulletin './file3.dat' (qtally.cfg line 5)",
               "it is the work file 'file3.dat', which a run deletes")},
      {"a work file by the board's absolute path",
       config("CALLERS.LOG", dir + "/file1.dat", "TODAY.BUL"),
       refused("ANSI bulletin '" + dir + "/file1.dat' (qtally.cfg line 4)",
               "it is the work file 'file1.dat', which a run deletes")},
      {"a work file there, through the parent directory",
       config("CALLERS.LOG", "../board/file5.dat", "TODAY.BUL"),
       refused("ANSI bulletin '../board/file5.dat' (qtally.cfg line 4)",
               "it is the work file 'file5.dat', which a run deletes")},
  };
  // Capitals and the backslash name the work file only where the system's own rules fold case;
  // elsewhere this path is an ordinary name, so the case is left out.
  if (kSystemNameRules.foldsCase) {
    cases.push_back({"a work file in capitals", config("CALLERS.LOG", "TODAY.ANS", ".\\FILE3.DAT"),
                     refused("mono bulletin '.\\FILE3.DAT' (qtally.cfg line 5)",
                             "it is the work file 'file3.dat', which a run deletes")});
  }
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.why);
    writeBoard(c.config);
    const auto before = files();
    const ProgramBoard::Result r = board_.run(60);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, c.message);
    EXPECT_TRUE(files() == before);

    // --check says the same: a warning naming the line, and the verdict.
    const ProgramBoard::Result check = board_.run({"--check"}, 60);
    // --check ends with 0 even though it foretells a failing run: the forecast itself succeeded.
    EXPECT_EQ(check.status, 0) << check.errors;
    // "(qtally.cfg line " is 17 characters long, so the one character after it is the line number:
    // "4" for the ANSI bulletin, "5" for the mono one.
    const std::string line = c.message.substr(c.message.find("(qtally.cfg line ") + 17, 1);
    EXPECT_NE(check.screen.find("\nwarning: line " + line + " of qtally.cfg names "),
              std::string::npos)
        << check.screen;
    // Drops the 8 characters of "qtally: " and the final newline, 9 in all, which leaves "cannot
    // write the ..." as the verdict quotes it.
    const std::string message = c.message.substr(8, c.message.size() - 9);
    EXPECT_TRUE(check.screen.ends_with(
        "verdict: no downloads today: a run fails at once: " + message + "\n"))
        << check.screen;
    // Compared with the same snapshot as after the run, so neither the run nor --check may have
    // changed a file.
    EXPECT_TRUE(files() == before);
  }
}

// The same sentence is tried with and without the end marker. "Connect at 14400" counts as one
// call of a log, and only @PAUSE@ at the end makes the file pass as a bulletin.
TEST_F(BulletinGuardProgramTest, AHandMadeBulletinThatNamesASpeedIsReplacedWhenItEndsAsOne) {
  const std::string handMade = "Welcome! Connect at 14400 or faster.\r\n";
  const DisplayRows rows = displayRows({{"A.ZIP", "2"}});
  for (const bool endsAsBulletin : {true, false}) {
    SCOPED_TRACE(endsAsBulletin ? "with @PAUSE@ at its end" : "without");
    writeBoard(std::string(BoardRun::kConfig));
    // Written over the log of 1,234 calls from writeBoard, so that the ranking matches the single
    // row with count 2.
    board_.write(BoardRun::kLog, logOfCalls(2));
    board_.write(BoardRun::kMono, handMade + (endsAsBulletin ? "@PAUSE@\r\n" : ""));
    const auto before = files();
    const ProgramBoard::Result r = board_.run(60);
    if (endsAsBulletin) {
      EXPECT_EQ(r.status, 0) << r.errors;
      EXPECT_TRUE(sameBytes(mono_bulletin::rankedBytes(rows), board_.read(BoardRun::kMono)));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.errors, refused("mono bulletin 'TODAY.BUL' (qtally.cfg line 5)",
                                  "it holds 1 call of a callers log; is it meant for line 3?"));
      EXPECT_TRUE(files() == before);
    }
  }
}

TEST_F(BulletinGuardProgramTest, ANamedPipeNeverHoldsTheRunUp) {
  const fs::path pipe = board_.boardDir() / "PIPE";
  // makeNamedPipe returns an empty string on success and otherwise the reason, which becomes the
  // text of the skip.
  if (std::string why = makeNamedPipe(pipe); !why.empty()) GTEST_SKIP() << why;
  const std::string log = logOfCalls(2);
  const DisplayRows rows = displayRows({{"A.ZIP", "2"}});
  {
    SCOPED_TRACE("qtally.cfg a pipe, for a run and for --check");
    fs::rename(pipe, board_.boardDir() / "qtally.cfg");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"--check"}}) {
      const ProgramBoard::Result r = board_.run(arguments, 60);
      EXPECT_EQ(r.status, 1) << "status -1: the run waited on the pipe";
      EXPECT_EQ(r.errors, "qtally: cannot read 'qtally.cfg': it is not a regular file\n");
    }
    // Moves the pipe back to PIPE, which frees the name qtally.cfg for the plain file written
    // below and gives the next blocks their bulletin.
    fs::rename(board_.boardDir() / "qtally.cfg", pipe);
  }
  board_.write(BoardRun::kLog, log);
  board_.write(BoardRun::kAnsi, BoardRun::kEarlierAnsi);
  {
    SCOPED_TRACE("the mono bulletin a pipe that no program reads");
    board_.write("qtally.cfg", config("CALLERS.LOG", "TODAY.ANS", "PIPE"));
    const ProgramBoard::Result r = board_.run(60);
    EXPECT_EQ(r.status, 1) << "status -1: the run waited on the pipe";
    EXPECT_EQ(r.errors,
              "qtally: cannot create the mono bulletin 'PIPE' (qtally.cfg line 5): it is a pipe "
              "that no program is reading, or a device that is not there\n");
    // The mono bulletin is written before the ANSI one, so a failure at the pipe leaves
    // yesterday's ANSI bulletin in place.
    EXPECT_EQ(board_.read(BoardRun::kAnsi), BoardRun::kEarlierAnsi);
  }
  {
    SCOPED_TRACE("the mono bulletin a pipe that a program reads");
    // The reader has to be open before the run starts, or the run would fail as in the block
    // above. The configuration naming PIPE is still the one written there.
    const int reader = openPipeReader(pipe);
    ASSERT_GE(reader, 0);
    const ProgramBoard::Result r = board_.run(60);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(sameBytes(mono_bulletin::rankedBytes(rows), drainPipeReader(reader)));
    EXPECT_TRUE(sameBytes(ansi_bulletin::rankedBytes(rows), board_.read(BoardRun::kAnsi)));
    // Still a pipe: the bulletin was written into it, not put in its place as a new file.
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
  }
  fs::remove(pipe);
}

TEST_F(BulletinGuardProgramTest, AnEmptyDeviceAsABulletinIsWrittenInPlace) {
  std::string device;
  for (const DevicePath& d : devicePaths()) {
    // Picks the device by its description; if several match, the last one is used. The assertion
    // below stops the test when none does, before an empty path gets into the configuration.
    if (std::string(d.what).find("empty") != std::string::npos) device = d.path;
  }
  ASSERT_FALSE(device.empty());
  writeBoard(config("CALLERS.LOG", "TODAY.ANS", device));
  board_.write(BoardRun::kLog, logOfCalls(2));
  const ProgramBoard::Result r = board_.run(60);
  EXPECT_EQ(r.status, 0) << r.errors;
  // The device's content is not compared. Status 0 and a complete ANSI bulletin show that the run
  // got past the device and finished.
  EXPECT_TRUE(sameBytes(ansi_bulletin::rankedBytes(displayRows({{"A.ZIP", "2"}})),
                        board_.read("TODAY.ANS")));
}

}  // namespace
}  // namespace qtally
