// What a real board may hand over: callers logs with odd bytes, lines or
// sizes, a log that keeps growing, configurations whose paths meet. Each run
// ends either with the bulletins the rules give or with status 1, one
// message, and the earlier bulletins as they were.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bulletins/ansi_bulletin.h"
#include "bulletins/mono_bulletin.h"
#include "files/file_system.h"
#include "files/forwarding_file_system.h"
#include "files/memory_file_system.h"
#include "records/report_text.h"
#include "run/board_run.h"
#include "run/run_driver.h"
#include "support/bytes_diff.h"
#include "support/callers_log.h"
#include "support/system_devices.h"
#include "support/temporary_files.h"
#include "tally/display_rows.h"

namespace qtally {
namespace {

// How a run is to end: with the ranked bulletins of `ranked`, with the
// no-downloads bulletins, or with status 1 and the message line `failure`.
struct Outcome {
  static Outcome ranked(DisplayRows rows) { return {std::move(rows), false, {}, {}}; }
  static Outcome noDownloads() { return {{}, true, {}, {}}; }
  static Outcome failure(std::string message) { return {{}, false, std::move(message), {}}; }
  // The same, with the warning lines of a run that succeeds.
  Outcome warning(std::string lines) && {
    warnings = std::move(lines);
    return std::move(*this);
  }

  DisplayRows rankedRows;
  bool noDownloadsForm;
  std::string failureMessage;  // empty: the run succeeds
  std::string warnings;        // what a run that succeeds writes on standard error
};

// The warning of a scan that a Ctrl-Z stopped in `log` at `offset`.
std::string ctrlZWarning(const std::string& log, std::size_t offset) {
  return "qtally: warning: the scan of the callers log 'CALLERS.LOG' (qtally.cfg line 3) stopped "
         "at a Ctrl-Z (byte 26) at byte offset " +
         std::to_string(offset) + ", and the " + withThousands(log.size() - offset - 1) +
         " bytes after it were not read: remove that byte 26 from the log (qtally --check names "
         "its line)\n";
}

// Checks a finished in-memory run against `expected`; the bulletins were
// seeded with BoardRun::kEarlierMono and BoardRun::kEarlierAnsi.
void expectOutcome(const BoardRun& board, const Outcome& expected,
                   const std::string& monoPath = BoardRun::kMono,
                   const std::string& ansiPath = BoardRun::kAnsi) {
  EXPECT_EQ(temporaryFiles(board.fs.fileNames()), std::vector<std::string>{});
  const std::string mono = board.fs.contents(monoPath).value_or("<missing>");
  const std::string ansi = board.fs.contents(ansiPath).value_or("<missing>");
  if (!expected.failureMessage.empty()) {
    EXPECT_EQ(board.status, 1);
    EXPECT_EQ(board.errors, expected.failureMessage);
    EXPECT_EQ(mono, BoardRun::kEarlierMono);
    EXPECT_EQ(ansi, BoardRun::kEarlierAnsi);
    return;
  }
  EXPECT_EQ(board.status, 0) << board.errors;
  EXPECT_EQ(board.errors, expected.warnings);
  if (expected.noDownloadsForm) {
    EXPECT_TRUE(sameBytes(mono_bulletin::noDownloadsBytes(), mono));
    EXPECT_TRUE(sameBytes(ansi_bulletin::noDownloadsBytes(), ansi));
  } else {
    EXPECT_TRUE(sameBytes(mono_bulletin::rankedBytes(expected.rankedRows), mono));
    EXPECT_TRUE(sameBytes(ansi_bulletin::rankedBytes(expected.rankedRows), ansi));
  }
}

struct LogCase {
  std::string what;
  std::string log;
  Outcome expected;
};

std::string today(const std::vector<std::string>& names) {
  return callWithDownloads(BoardRun::kToday, names);
}

std::vector<LogCase> logCases() {
  const std::string longest(32767, 'x');
  const std::string tooLong(32768, 'x');
  std::string cutByCommas;
  while (cutByCommas.size() < 40000) cutByCommas += std::string(99, 'y') + ",";
  std::string lfOnly = connectLine("2400", BoardRun::kToday) + downloadLine("A.ZIP");
  for (std::size_t at; (at = lfOnly.find('\r')) != std::string::npos;) lfOnly.erase(at, 1);
  std::string longLfOnly;
  while (longLfOnly.size() < 40000) longLfOnly += lfOnly;
  // The byte (from 1) at which the one item, its LF bytes dropped, outgrows
  // a text.
  std::size_t tooLongAt = 0;
  for (std::size_t kept = 0; kept <= 32767; ++tooLongAt) kept += longLfOnly[tooLongAt] != '\n';
  const std::string beforeTooLong = today({"A.ZIP"});
  const std::string afterCtrlZ =
      today({"A.ZIP"}) + "\x1A" + downloadLine("B.ZIP") + tooLong + "\r\n";
  const std::string insideLine = today({"A.ZIP"}) +
                                 "   Downloaded file: B.ZIP (Zmo\x1A"
                                 "dem)\r\n" +
                                 downloadLine("C.ZIP");

  return {
      {"a line of 32767 bytes without a comma is one item",
       today({"A.ZIP"}) + longest + "\r\n" + downloadLine("B.ZIP"),
       Outcome::ranked(displayRows({{"A.ZIP", "1"}, {"B.ZIP", "1"}}))},
      {"a line of 32768 bytes without a comma is too long for a text",
       beforeTooLong + tooLong + "\r\n" + downloadLine("B.ZIP"),
       Outcome::failure(
           "qtally: cannot read the callers log 'CALLERS.LOG' (qtally.cfg line 3): an item "
           "longer than 32767 bytes "
           "ends near byte " +
           std::to_string(beforeTooLong.size() + 32768) + "\n")},
      {"a longer line cut by commas is many short items",
       today({"A.ZIP"}) + cutByCommas + "\r\n" + downloadLine("B.ZIP"),
       Outcome::ranked(displayRows({{"A.ZIP", "1"}, {"B.ZIP", "1"}}))},
      // LF bytes are dropped from an item, so the lines run together into one
      // item, whose last 39 bytes hold no date: a download of another day.
      {"LF line ends make one item of the log", lfOnly + lfOnly,
       Outcome::noDownloads().warning(
           "qtally: warning: 4 lines of the callers log 'CALLERS.LOG' (qtally.cfg line 3) end "
           "in LF alone: qtally reads lines ended by CR LF, and runs a line ended by LF alone on "
           "into the next, where the date of a call is not found; convert the log to CR LF line "
           "ends (unix2dos) or have the board write DOS text\n")},
      {"an LF-only log longer than a text fails", longLfOnly,
       Outcome::failure(
           "qtally: cannot read the callers log 'CALLERS.LOG' (qtally.cfg line 3): an item "
           "longer than 32767 bytes "
           "ends near byte " +
           std::to_string(tooLongAt) + "\n")},
      {"NUL bytes inside a name are dropped",
       today({std::string("DOOM\0"
                          "19S.ZIP",
                          12),
              "DOOM19S.ZIP", std::string("\0\0A.ZIP", 7)}),
       Outcome::ranked(displayRows({{"DOOM19S.ZIP", "2"}, {"A.ZIP", "1"}}))},
      {"a log of NUL bytes only is empty", std::string(100000, '\0'),
       Outcome::noDownloads().warning(
           "qtally: warning: the callers log 'CALLERS.LOG' (qtally.cfg line 3) holds no "
           "connection line that qtally knows ('at 1200' to 'at 57600') and no download line; is "
           "line 3 of qtally.cfg the board's callers log? docs/callers_log.md shows the lines "
           "qtally reads\n")},
      {"an empty log has no downloads", "", Outcome::noDownloads()},
      {"a Ctrl-Z ends the log: nothing after it is read", afterCtrlZ,
       Outcome::ranked(displayRows({{"A.ZIP", "1"}}))
           .warning(ctrlZWarning(afterCtrlZ, today({"A.ZIP"}).size()))},
      {"a Ctrl-Z inside a line ends the log and that item there", insideLine,
       Outcome::ranked(displayRows({{"A.ZIP", "1"}, {"B.ZIP", "1"}}))
           .warning(ctrlZWarning(insideLine, insideLine.find('\x1A')))},
      {"spaces after the last line end hold no item", today({"A.ZIP"}) + "    ",
       Outcome::ranked(displayRows({{"A.ZIP", "1"}}))},
      {"bytes above 127 in a name pass through unchanged",
       today({"\x8E\x99\x9A\x81.ZIP", "\xFF\xE1\xFE\xB0.ARJ", "\x8E\x99\x9A\x81.ZIP"}),
       Outcome::ranked(
           displayRows({{"\x8E\x99\x9A\x81.ZIP", "2"}, {"\xFF\xE1\xFE\xB0.ARJ", "1"}}))},
      // A double quote would end the name's quoted record early; it becomes
      // an apostrophe, so both spellings are one name.
      {"a double quote in a name becomes an apostrophe",
       today({"\"Q\"X.ZIP", "'Q'X.ZIP", "\"\"\"\".ZIP"}),
       Outcome::ranked(displayRows({{"'Q'X.ZIP", "2"}, {"''''.ZIP", "1"}}))},
  };
}

TEST(BadInputTest, OddCallersLogsEndWithTheRulesBulletinsOrAMessage) {
  for (const LogCase& c : logCases()) {
    SCOPED_TRACE(c.what);
    BoardRun board;
    board.fs.addFile(BoardRun::kLog, c.log);
    board.fs.addFile(BoardRun::kMono, std::string(BoardRun::kEarlierMono));
    board.fs.addFile(BoardRun::kAnsi, std::string(BoardRun::kEarlierAnsi));
    board.run();
    expectOutcome(board, c.expected);
  }
}

TEST(BadInputTest, ADoubleQuoteInANameStaysOneNameInTheDownloadList) {
  // The no-downloads branch keeps the download list: the name stands in it
  // as one record, with apostrophes for the quotes.
  BoardRun board;
  board.fs.addFile(BoardRun::kLog,
                   today({"\"Q\"X.ZIP"}) + callWithDownloads("12/24/26", {"NEXT.ZIP"}));
  ASSERT_EQ(board.run(), 0) << board.errors;
  EXPECT_EQ(board.fs.contents("file1.dat"), "\"'Q'X.ZIP\"\r\n");
}

struct ConfigCase {
  std::string what;
  std::string config;
  // Files laid out before the run, besides qtally.cfg.
  std::vector<std::pair<std::string, std::string>> files;
  Outcome expected;
  std::string monoPath;
  std::string ansiPath;
};

std::vector<ConfigCase> configCases() {
  const std::string log = today({"A.ZIP", "B.ZIP", "A.ZIP"});
  const DisplayRows ranked = displayRows({{"A.ZIP", "2"}, {"B.ZIP", "1"}});
  return {
      // Each bulletin is written whole and renamed into place before the next
      // is begun, so the ANSI one, written second, replaces the mono one.
      {"both bulletin paths name one file",
       "b\r\ns\r\nCALLERS.LOG\r\nTODAY.BUL\r\nTODAY.BUL\r\n",
       {{BoardRun::kLog, log}, {BoardRun::kMono, std::string(BoardRun::kEarlierMono)}},
       Outcome::ranked(ranked),
       "",
       BoardRun::kMono},
      // A bulletin path naming the callers log fails the run before it
      // touches a file: see path_collision_test.cpp.
  };
}

TEST(BadInputTest, ConfigurationsWhosePathsMeetEndAsTheRunOrderGives) {
  for (const ConfigCase& c : configCases()) {
    SCOPED_TRACE(c.what);
    BoardRun board;
    board.fs.addFile("qtally.cfg", c.config);
    for (const auto& [name, bytes] : c.files) board.fs.addFile(name, bytes);
    board.run();
    EXPECT_EQ(temporaryFiles(board.fs.fileNames()), std::vector<std::string>{});
    EXPECT_EQ(board.status, 0) << board.errors;
    EXPECT_EQ(board.errors, "");
    const std::string ansi = board.fs.contents(c.ansiPath).value_or("<missing>");
    if (c.expected.noDownloadsForm) {
      EXPECT_TRUE(sameBytes(ansi_bulletin::noDownloadsBytes(), ansi));
    } else {
      EXPECT_TRUE(sameBytes(ansi_bulletin::rankedBytes(c.expected.rankedRows), ansi));
    }
    if (c.monoPath.empty()) continue;  // the ANSI bulletin took its place
    const std::string mono = board.fs.contents(c.monoPath).value_or("<missing>");
    if (c.expected.noDownloadsForm) {
      EXPECT_TRUE(sameBytes(mono_bulletin::noDownloadsBytes(), mono));
    } else {
      EXPECT_TRUE(sameBytes(mono_bulletin::rankedBytes(c.expected.rankedRows), mono));
    }
  }
}

// A file system whose callers log gets one more download line of today after
// every read, as a busy board might keep writing it; every other file is the
// MemoryFileSystem's. After kReadLimit reads of the log the reads fail, so a
// run that chases the growth ends with a failure instead of never.
class GrowingLogFileSystem : public ForwardingFileSystem {
 public:
  static constexpr int kReadLimit = 10000;

  GrowingLogFileSystem(MemoryFileSystem& inner, std::string log)
      : ForwardingFileSystem(inner), log_(std::move(log)) {}

  int reads() const { return reads_; }

  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    if (path != BoardRun::kLog) return ForwardingFileSystem::open(path, mode, file);
    if (mode != OpenMode::kRead) return EACCES;
    *file = std::make_unique<GrowingFile>(*this);
    return 0;
  }
  FileKind kind(const std::string& path) override {
    return path == BoardRun::kLog ? FileKind::kRegular : ForwardingFileSystem::kind(path);
  }
  int identify(const std::string& path, FileIdentity* identity) override {
    return path == BoardRun::kLog ? ENOTSUP : ForwardingFileSystem::identify(path, identity);
  }

 private:
  class GrowingFile : public File {
   public:
    explicit GrowingFile(GrowingLogFileSystem& fs) : fs_(fs) {}
    IoResult read(char* data, std::size_t size) override {
      if (++fs_.reads_ > kReadLimit) return {0, EIO};
      const std::string& log = fs_.log_;
      const std::size_t n = std::min(size, log.size() - position_);
      log.copy(data, n, position_);
      position_ += n;
      fs_.log_ += downloadLine("LATE.ZIP");
      return {n, 0};
    }
    IoResult readAt(std::uint64_t offset, char* data, std::size_t size) override {
      if (++fs_.reads_ > kReadLimit) return {0, EIO};
      const std::string& log = fs_.log_;
      if (offset >= log.size()) return {0, 0};
      const std::size_t n = std::min(size, log.size() - static_cast<std::size_t>(offset));
      log.copy(data, n, static_cast<std::size_t>(offset));
      fs_.log_ += downloadLine("LATE.ZIP");
      return {n, 0};
    }
    IoResult write(const char*, std::size_t) override { return {0, EBADF}; }
    int seek(std::uint64_t offset) override {
      position_ = static_cast<std::size_t>(offset);
      return 0;
    }
    int size(std::uint64_t* size) override {
      *size = fs_.log_.size();
      return 0;
    }
    int sync() override { return 0; }
    int close() override { return 0; }

   private:
    GrowingLogFileSystem& fs_;
    std::size_t position_ = 0;
  };

  std::string log_;
  int reads_ = 0;
};

TEST(BadInputTest, ALogThatGrowsWhileItIsReadIsTalliedAsItStoodWhenTheScanBegan) {
  BoardRun board;
  board.fs.addFile(BoardRun::kMono, std::string(BoardRun::kEarlierMono));
  board.fs.addFile(BoardRun::kAnsi, std::string(BoardRun::kEarlierAnsi));
  GrowingLogFileSystem growing(board.fs, today({"A.ZIP", "B.ZIP", "A.ZIP"}));
  RunDriver driver(growing, board.screen, board.clock, board.errorStream);
  board.status = driver.run();
  board.errors = board.errorStream.str();
  EXPECT_LT(growing.reads(), 10);
  expectOutcome(board, Outcome::ranked(displayRows({{"A.ZIP", "2"}, {"B.ZIP", "1"}})));
}

// Runs of the built program on a board on the real disk.
class BadInputProgramTest : public ProgramBoardTest {
 protected:
  void SetUp() override {
    ProgramBoardTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    board_.write(BoardRun::kMono, BoardRun::kEarlierMono);
    board_.write(BoardRun::kAnsi, BoardRun::kEarlierAnsi);
  }
  void expectEarlierBulletins() {
    EXPECT_EQ(board_.read(BoardRun::kMono), BoardRun::kEarlierMono);
    EXPECT_EQ(board_.read(BoardRun::kAnsi), BoardRun::kEarlierAnsi);
  }
  void expectNoTemporaryFile() {
    EXPECT_EQ(temporaryFiles(board_.files()), std::vector<std::string>{});
  }
};

TEST_F(BadInputProgramTest, ACallersLogOfSeveralGibibytesOfNulBytesIsReadToItsRealEnd) {
#ifdef NDEBUG
  constexpr std::uint64_t kHole = std::uint64_t{4} << 30;
#else
  // An unoptimised (sanitizer) build scans several times slower.
  constexpr std::uint64_t kHole = std::uint64_t{1} << 30;
#endif
  board_.write("qtally.cfg", std::string(BoardRun::kConfig));
  // A sparse file: kHole bytes of code 0, which the reader drops, then a
  // real log.
  const std::string tail = callWithDownloads(BoardRun::kYesterday, {"OLD.ZIP"}) +
                           today({"DOOM19S.ZIP", "PKZ204G.EXE", "DOOM19S.ZIP"});
  const std::filesystem::path path = board_.boardDir() / BoardRun::kLog;
  board_.write(BoardRun::kLog, "");
  std::filesystem::resize_file(path, kHole);
  {
    std::ofstream log(path, std::ios::binary | std::ios::app);
    log << tail;
    ASSERT_TRUE(log.flush());
  }
  ASSERT_EQ(std::filesystem::file_size(path), kHole + tail.size());

  const ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  const DisplayRows expected = displayRows({{"DOOM19S.ZIP", "2"}, {"PKZ204G.EXE", "1"}});
  EXPECT_TRUE(sameBytes(mono_bulletin::rankedBytes(expected), board_.read(BoardRun::kMono)));
  EXPECT_TRUE(sameBytes(ansi_bulletin::rankedBytes(expected), board_.read(BoardRun::kAnsi)));
  EXPECT_EQ(board_.files(), (std::vector<std::string>{BoardRun::kLog, BoardRun::kAnsi,
                                                      BoardRun::kMono, "qtally.cfg"}));
}

struct LogPathCase {
  std::string what;
  std::string logPath;
  std::string message;
};

TEST_F(BadInputProgramTest, ALogPathThatNamesNoPlainFileEndsTheRunWithAMessage) {
  std::filesystem::create_directory(board_.boardDir() / "LOGDIR");
  std::vector<LogPathCase> cases = {
      {"a directory", "LOGDIR",
       "qtally: cannot open the callers log 'LOGDIR' (qtally.cfg line 3): Is a directory\n"},
      // The quotes show what is not there to see.
      {"an empty line", "",
       "qtally: cannot open the callers log '' (qtally.cfg line 3): No such file or directory\n"},
      {"a trailing space", "CALLERS.LOG ",
       "qtally: cannot open the callers log 'CALLERS.LOG ' (qtally.cfg line 3): No such file or "
       "directory\n"},
  };
  // A device would give data for ever, or none.
  for (const DevicePath& device : devicePaths()) {
    cases.push_back({device.what, device.path,
                     "qtally: cannot read the callers log '" + device.path +
                         "' (qtally.cfg line 3): it is not a regular file\n"});
  }
  for (const LogPathCase& c : cases) {
    SCOPED_TRACE(c.what);
    board_.write("qtally.cfg",
                 std::string("b\r\ns\r\n") + c.logPath + "\r\nTODAY.ANS\r\nTODAY.BUL\r\n");
    const ProgramBoard::Result r = board_.run(120);
    EXPECT_EQ(r.status, 1) << "status -1: the run did not end";
    EXPECT_EQ(r.errors, c.message);
    expectEarlierBulletins();
    expectNoTemporaryFile();
    EXPECT_NE(r.screen.find("  Analyzing CALLERS.LOG "), std::string::npos);
  }
}

TEST_F(BadInputProgramTest, TwoSpellingsOfOneBulletinPathLeaveTheAnsiBulletin) {
  board_.write("qtally.cfg", "b\r\ns\r\nCALLERS.LOG\r\n./TODAY.BUL\r\nTODAY.BUL\r\n");
  board_.write(BoardRun::kLog, today({"DOOM19S.ZIP"}));
  const ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  const DisplayRows expected = displayRows({{"DOOM19S.ZIP", "1"}});
  EXPECT_TRUE(sameBytes(ansi_bulletin::rankedBytes(expected), board_.read(BoardRun::kMono)));
  EXPECT_EQ(board_.read(BoardRun::kAnsi), BoardRun::kEarlierAnsi);
  expectNoTemporaryFile();
}

// A timed event's current directory is often not the board's: a message
// about a work file says in which directory the run was making it.
TEST_F(BadInputProgramTest, AWorkFileThatCannotBeMadeIsNamedWithItsDirectory) {
  board_.write("qtally.cfg", std::string(BoardRun::kConfig));
  board_.write(BoardRun::kLog, today({"DOOM19S.ZIP"}));
  std::filesystem::create_directory(board_.boardDir() / "file2.dat");
  const ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 1);
  const std::string where = "qtally: cannot create 'file2.dat' in '" +
                            std::filesystem::canonical(board_.boardDir()).string() + "': ";
  EXPECT_EQ(r.errors.substr(0, where.size()), where);
  EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
  expectEarlierBulletins();
}

}  // namespace
}  // namespace qtally
