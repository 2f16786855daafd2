// Whole runs of the program in a temporary directory, with the date fixed by
// faketime.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fixed_text.h"
#include "bulletins/ansi_bulletin.h"
#include "bulletins/mono_bulletin.h"
#include "run/board_run.h"
#include "support/bytes_diff.h"
#include "support/callers_log.h"
#include "support/program_board.h"
#include "support/random_callers_log.h"
#include "support/system_devices.h"
#include "support/temporary_files.h"
#include "support/test_size.h"
#include "tally/display_rows.h"

namespace qtally {
namespace {

namespace fs = std::filesystem;

class EndToEndTest : public ProgramBoardTest {};

// Five names come from nine downloads: DOOM19S three times, PKZ204G and ARCHIE22 twice, TETRIS3
// and WOLF3D14 once. The two ties make the order among equal counts part of what is tested.
TEST_F(EndToEndTest, ANormalDayWithTiesRanksAndCleansUp) {
  board_.write("qtally.cfg", BoardRun::kConfig);
  // Yesterday's call comes first, so OLDFILE.ZIP must be missing from the rows below.
  std::string log = connectLine("2400", BoardRun::kYesterday) + downloadLine("OLDFILE.ZIP");
  log += connectLine("14400", BoardRun::kToday);
  for (const char* name :
       {"TETRIS3.ZIP", "DOOM19S.ZIP", "PKZ204G.EXE", "DOOM19S.ZIP", "ARCHIE22.ZIP", "WOLF3D14.ZIP",
        "PKZ204G.EXE", "DOOM19S.ZIP", "ARCHIE22.ZIP"}) {
    log += downloadLine(name);
  }
  board_.write("CALLERS.LOG", log);
  // The leftover must neither add a LEFT.OVER row to the bulletins nor outlive the run.
  board_.write("file5.dat", "\"LEFT.OVER\",9\r\n");  // from an earlier run

  ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  // Equal counts stand in the order the selection sort leaves them.
  const DisplayRows expected = displayRows({{"DOOM19S.ZIP", "3"},
                                            {"PKZ204G.EXE", "2"},
                                            {"ARCHIE22.ZIP", "2"},
                                            {"TETRIS3.ZIP", "1"},
                                            {"WOLF3D14.ZIP", "1"}});
  EXPECT_TRUE(sameBytes(mono_bulletin::rankedBytes(expected), board_.read("TODAY.BUL")));
  EXPECT_TRUE(sameBytes(ansi_bulletin::rankedBytes(expected), board_.read("TODAY.ANS")));
  // The full list is compared, not single names, so any work file left behind fails the test,
  // whatever it is called.
  EXPECT_EQ(board_.files(),
            (std::vector<std::string>{"CALLERS.LOG", "TODAY.ANS", "TODAY.BUL", "qtally.cfg"}));
  EXPECT_NE(r.screen.find("Today's Downloads = "), std::string::npos);
  EXPECT_NE(r.screen.find("Creating ANSI Bulletin."), std::string::npos);
}

// The log has 201 different names: 200 downloaded once and POPULAR1.ZIP three times. The pass
// drops the names with a single download, which leaves one row.
TEST_F(EndToEndTest, ADayWithAThinningPassLeavesTheThinnedTally) {
  board_.write("qtally.cfg", BoardRun::kConfig);
  std::string log = connectLine("28800", BoardRun::kToday);
  for (int i = 1; i <= 200; ++i) {
    // The number is padded to four digits, so 7 gives FILE0007.ZIP and 200 gives FILE0200.ZIP, and
    // all the names are equally long.
    std::string name =
        "FILE" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i) + ".ZIP";
    log += downloadLine(name);
  }
  for (int i = 0; i < 3; ++i) log += downloadLine("POPULAR1.ZIP");
  board_.write("CALLERS.LOG", log);

  ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  const DisplayRows expected = displayRows({{"POPULAR1.ZIP", "3"}});
  EXPECT_TRUE(sameBytes(mono_bulletin::rankedBytes(expected), board_.read("TODAY.BUL")));
  EXPECT_TRUE(sameBytes(ansi_bulletin::rankedBytes(expected), board_.read("TODAY.ANS")));
  // Unlike a normal day, a day with a thinning pass leaves file5.dat behind, here with the one
  // name that survived. The other four work files are still removed.
  EXPECT_EQ(board_.read("file5.dat"), "\"POPULAR1.ZIP\",3\r\n");
  EXPECT_FALSE(board_.exists("file1.dat") || board_.exists("file2.dat") ||
               board_.exists("file3.dat") || board_.exists("file4.dat"));
  EXPECT_NE(r.screen.find("Thinning files....."), std::string::npos);
}

// Counts of 1000 and more showed their first three digits: 5000, 199,
// 1000, 999 read 500, 199, 100, 999 from the top. They are shown whole,
// each row as wide as before and the box closed.
TEST_F(EndToEndTest, CountsOfAThousandAndMoreAreShownWhole) {
  board_.write("qtally.cfg", BoardRun::kConfig);
  std::string log = connectLine("2400", BoardRun::kToday);
  // The log order differs from the rank order, and 999 against 1000 and 5000 shows that counts are
  // ranked as numbers: compared as text, 999 would come first.
  for (const auto& [name, times] : {std::pair{"ONE.ZIP", 1000}, std::pair{"LOTS.ZIP", 5000},
                                    std::pair{"FEW.ZIP", 199}, std::pair{"NEAR.ZIP", 999}}) {
    for (int i = 0; i < times; ++i) log += downloadLine(name);
  }
  board_.write("CALLERS.LOG", log);
  ProgramBoard::Result r = board_.run();
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string margin(27, ' ');
  const std::string mono = board_.read("TODAY.BUL");
  const std::string ansi = board_.read("TODAY.ANS");
  // Four rows make 351 + 224 = 575 bytes here and 498 + 392 = 890 in the ANSI bulletin. A count
  // that widened its row would change these sums.
  EXPECT_EQ(mono.size(), 351u + 56u * 4u);
  EXPECT_EQ(ansi.size(), 498u + 98u * 4u);
  // In rank order, with the name filled up to 18 columns and the count to 5. Each count must end
  // in at least one space, because the digits are cut off at the first space below.
  const char* const kRows[][2] = {
      {"LOTS.ZIP          ", "5000 "},
      {"ONE.ZIP           ", "1000 "},
      {"NEAR.ZIP          ", "999  "},
      {"FEW.ZIP           ", "199  "},
  };
  // Each search starts where the previous row was found, so the rows must stand in this order and
  // not merely be present. A row that is missing leaves npos here, and the searches after it fail
  // as well.
  std::size_t monoAt = 0;
  std::size_t ansiAt = 0;
  for (const auto& [name, count] : kRows) {
    SCOPED_TRACE(name);
    // 27 of margin, 2 for the frame and a space, 18 of name, 1 space, 5 of count, then the frame
    // and the line end with 3: 56 bytes.
    const std::string monoRow = margin + "\xB3 " + name + " " + count + "\xB3\r\n";
    EXPECT_EQ(monoRow.size(), 56u);
    monoAt = mono.find(monoRow, monoAt);
    EXPECT_NE(monoAt, std::string::npos);
    // The digits right after ESC[37m and the space, the frame colours, then
    // the spaces left of the two.
    const std::string digits = std::string(count).substr(0, std::string(count).find(' '));
    // The digits take at least three columns and the spaces fill up to five: "5000" is followed by
    // 1 space, "999" by 2. The colour change stands between the two, so its place moves with the
    // length of the count while the row stays 98 bytes long.
    const std::string spaces(5 - std::max<std::size_t>(digits.size(), 3), ' ');
    std::string field = digits;  // resized, as GCC 12 at -O3 warns falsely of digits + spaces
    // No count in this test is shorter than three digits, so the field stays as it is here; the
    // line keeps the rule for narrower counts.
    if (field.size() < 3) field.resize(3, ' ');
    const std::string ansiRow = "\x1B[40m" + margin + "\x1B[1;37;43m\xB3 \x1B[1;33m" + name +
                                "\x1B[37m " + field + "\x1B[1;37;43m" + spaces + "\xB3\x1B[40m\r\n";
    EXPECT_EQ(ansiRow.size(), 98u);
    ansiAt = ansi.find(ansiRow, ansiAt);
    EXPECT_NE(ansiAt, std::string::npos);
  }
}

// Bytes below 32 or 127 at `bytes`' offsets, with their values, in order.
std::vector<std::pair<std::size_t, char>> controlBytes(std::string_view bytes) {
  std::vector<std::pair<std::size_t, char>> found;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // Without the cast, a frame byte such as 0xB3 would be negative where char is signed, and
    // would be taken for a control byte.
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 32 || byte == 127) found.emplace_back(at, bytes[at]);
  }
  return found;
}

// The downloads hold the raw bytes, and `shown` holds the rows expected from them in rank order,
// with the '?' already in place. A name that must not appear is simply left out of `shown`.
struct ControlNameCase {
  std::vector<std::string> downloads;  // the names of today's download lines, in order
  std::vector<std::pair<std::string_view, std::string_view>> shown;  // names of 12 bytes at most
  const char* why;
};

// A name that an uploader chose is shown with a '?' for each control byte
// in it, so that no escape sequence, bell or backspace of it reaches a
// caller's terminal; the row keeps its width, and the tally keeps the name
// as it was.
TEST_F(EndToEndTest, ControlBytesOfANameAreShownAsQuestionMarks) {
  // Some literals are split after a hex escape because the escape takes in every hex digit that
  // follows: in "\x7FEL" the E would become part of the number. In the last case the two names
  // look alike once shown, and their counts of 2 and 1 tell that they were tallied apart.
  const ControlNameCase cases[] = {
      {{"A\x1B[0pB.ZIP", "A\x1B[0pB.ZIP", "PLAIN.ZIP"},
       {{"A?[0pB.ZIP", "2"}, {"PLAIN.ZIP", "1"}},
       "an escape sequence that remaps a key"},
      {{"C\x1B[2JL.ZIP", "R\x1B[31mED.ZIP", "M\x1B[9;9HV.ZIP"},
       {{"C?[2JL.ZIP", "1"}, {"R?[31mED.ZIP", "1"}, {"M?[9;9HV.ZIP", "1"}},
       "sequences that clear, recolour and move"},
      {{"X\x07\x07Y.ZIP", "BS\x08\x08\x08.ZIP",
        "D\x7F"
        "EL.ZIP",
        "TAB\tX.ZIP"},
       {{"X??Y.ZIP", "1"}, {"BS???.ZIP", "1"}, {"D?EL.ZIP", "1"}, {"TAB?X.ZIP", "1"}},
       "bells, backspaces, DEL and a tab"},
      {{"END.ZI\x07", "\x1B[0pLEAD.ZIP", "OK.ZIP"},
       {{"END.ZI?", "1"}, {"OK.ZIP", "1"}},
       "a control byte last is shown; one first leaves the row out as ever"},
      {{"A\x07"
        "B.ZIP",
        "A\x08"
        "B.ZIP",
        "A\x08"
        "B.ZIP"},
       {{"A?B.ZIP", "2"}, {"A?B.ZIP", "1"}},
       "names that differ in a control byte alone stay two rows"},
  };
  board_.write("qtally.cfg", BoardRun::kConfig);
  // All cases share one board: each writes a new log, and its run replaces the bulletins of the
  // case before.
  for (const ControlNameCase& c : cases) {
    SCOPED_TRACE(c.why);
    std::string log = connectLine("2400", BoardRun::kToday);
    for (const std::string& name : c.downloads) log += downloadLine(name);
    board_.write("CALLERS.LOG", log);
    const ProgramBoard::Result r = board_.run();
    ASSERT_EQ(r.status, 0) << r.errors;

    DisplayRows shown;
    // Names are padded to 18 columns, so a bulletin with these rows has the same length and the
    // same colour sequences at the same offsets as the one under test. Only the names differ, and
    // "PLAIN" adds no control byte of its own.
    DisplayRows plain;  // the same counts under a name of letters alone
    for (const auto& [name, count] : c.shown) {
      shown.push_back({FixedText<18>(name), CountField(count)});
      plain.push_back({FixedText<18>("PLAIN"), CountField(count)});
    }
    const std::string mono = board_.read("TODAY.BUL");
    const std::string ansi = board_.read("TODAY.ANS");
    EXPECT_TRUE(sameBytes(mono_bulletin::rankedBytes(shown), mono));
    EXPECT_TRUE(sameBytes(ansi_bulletin::rankedBytes(shown), ansi));
    // The mono bulletin has no colour sequences, so line ends are the only control bytes it may
    // hold.
    for (const auto& [at, byte] : controlBytes(mono)) {
      EXPECT_TRUE(byte == '\r' || byte == '\n') << "byte " << int{byte} << " at " << at;
    }
    // Every control byte of the ANSI bulletin stands where, and is what, the
    // writer's own sequences and line ends put in the bulletin of plain names.
    EXPECT_EQ(controlBytes(ansi), controlBytes(ansi_bulletin::rankedBytes(plain)));
  }
}

// The log has a call, but none of today. The run still succeeds and replaces the ranking with a
// notice in both bulletins.
TEST_F(EndToEndTest, NoDownloadsTodayWritesTheNoDownloadsBulletins) {
  board_.write("qtally.cfg", BoardRun::kConfig);
  board_.write("CALLERS.LOG",
               connectLine("9600", BoardRun::kYesterday) + downloadLine("OLDFILE.ZIP"));
  ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_TRUE(sameBytes(mono_bulletin::noDownloadsBytes(), board_.read("TODAY.BUL")));
  EXPECT_TRUE(sameBytes(ansi_bulletin::noDownloadsBytes(), board_.read("TODAY.ANS")));
  // The bytes above come from the same writers that the program uses, so a change in a writer
  // would pass there. The sizes are written out as numbers to catch a change in length.
  EXPECT_EQ(board_.read("TODAY.BUL").size(), 517u);
  EXPECT_EQ(board_.read("TODAY.ANS").size(), 740u);
  EXPECT_FALSE(board_.exists("file1.dat"));
}

// Today has a download here, yet the bulletins say there was none, because a call of another date
// follows it. file1.dat stays behind with today's name, whereas a log without any call of today
// leaves no such file.
TEST_F(EndToEndTest, ADownloadOfAnotherDateAfterTodaysLeavesTheDownloadList) {
  board_.write("qtally.cfg", BoardRun::kConfig);
  board_.write("CALLERS.LOG", connectLine("9600", BoardRun::kToday) + downloadLine("TODAY1.ZIP") +
                                  connectLine("9600", "12/24/26") + downloadLine("TOMORROW.ZIP"));
  ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(sameBytes(mono_bulletin::noDownloadsBytes(), board_.read("TODAY.BUL")));
  EXPECT_EQ(board_.read("file1.dat"), "\"TODAY1.ZIP\"\r\n");
}

TEST_F(EndToEndTest, BulletinPathsInAMissingDirectoryFailAndLeaveTheWorkFiles) {
  board_.write("qtally.cfg", "b\r\ns\r\nCALLERS.LOG\r\nnodir/TODAY.ANS\r\nnodir/TODAY.BUL\r\n");
  board_.write("CALLERS.LOG", connectLine("2400", BoardRun::kToday) + downloadLine("DOOM19S.ZIP"));
  ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors,
            "qtally: cannot create the mono bulletin 'nodir/TODAY.BUL' (qtally.cfg line 5): No "
            "such file or directory\n");
  // The files are expected to remain because the run ends before it reaches its clean-up.
  for (const char* name : {"file1.dat", "file2.dat", "file3.dat", "file4.dat"}) {
    EXPECT_TRUE(board_.exists(name)) << name;
  }
}

// The mono bulletin is published before the ANSI one is begun, so this failure leaves today's mono
// bulletin beside yesterday's ANSI one.
TEST_F(EndToEndTest, AFailureWritingTheAnsiBulletinKeepsTheEarlierOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows limits the length of the whole path, not of a name";
#endif
  // A name as long as a name may be: the name of the new file beside it is
  // longer, and cannot be made.
  const std::string ansi = std::string(251, 'A') + ".ANS";
  // The name has 251 + 4 = 255 bytes, so yesterday's file can still be written below, while any
  // suffix added for the new file goes over the limit.
  board_.write("qtally.cfg", "b\r\ns\r\nCALLERS.LOG\r\n" + ansi + "\r\nTODAY.BUL\r\n");
  board_.write("CALLERS.LOG", connectLine("2400", BoardRun::kToday) + downloadLine("DOOM19S.ZIP"));
  board_.write(ansi, "yesterday's ANSI bulletin");
  ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 1);
  // The message names the bulletin from the configuration, not the longer name that could not be
  // made.
  EXPECT_EQ(r.errors, "qtally: cannot create the ANSI bulletin '" + ansi +
                          "' (qtally.cfg line 4): File name too long\n");
  EXPECT_EQ(board_.read(ansi), "yesterday's ANSI bulletin");
  EXPECT_TRUE(sameBytes(mono_bulletin::rankedBytes(displayRows({{"DOOM19S.ZIP", "1"}})),
                        board_.read("TODAY.BUL")));
}

TEST_F(EndToEndTest, AFullDiskUnderTheAnsiBulletinFailsWithoutTouchingTheMonoOne) {
  // An empty path means that the system has no such device, and the test is then skipped.
  const std::string full = fullDevicePath();
  if (full.empty()) {
    GTEST_SKIP() << "no device here is always full (/dev/full); the in-memory file system's full "
                    "disk stands in (FailureSweepTest)";
  }
  board_.write("qtally.cfg", "b\r\ns\r\nCALLERS.LOG\r\n" + full + "\r\nTODAY.BUL\r\n");
  board_.write("CALLERS.LOG", connectLine("2400", BoardRun::kToday) + downloadLine("DOOM19S.ZIP"));
  ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 1);
  // The device can be opened and refuses only the bytes, so the message says "cannot write", where
  // a new file that cannot be made gives "cannot create".
  EXPECT_EQ(r.errors, "qtally: cannot write the ANSI bulletin '" + full +
                          "' (qtally.cfg line 4): No space left on device\n");
  // One row of 56 bytes on top of the fixed 351 makes 407: the mono bulletin was finished before
  // the ANSI one failed.
  EXPECT_EQ(board_.read("TODAY.BUL").size(), 351u + 56u);
}

struct ConfigFailure {
  const char* config;  // nullptr: no qtally.cfg
  std::string message;
};

TEST_F(EndToEndTest, ABadConfigurationEndsTheRunAndTouchesNothing) {
  // The path is made canonical because the program reports its directory with links resolved, and
  // a temporary directory may be reached through one. In the last case LF alone ends no line, so
  // five lines of text count as 1, and the message adds the hint about CR LF.
  const ConfigFailure cases[] = {
      // A timed event's current directory is often not the board's.
      {nullptr, "qtally: cannot open 'qtally.cfg' in '" +
                    fs::canonical(board_.boardDir()).string() + "': No such file or directory\n"},
      {"1\r\n2\r\nCALLERS.LOG\r\nTODAY.ANS\r\n",
       "qtally: cannot read 'qtally.cfg': it has 4 lines where 5 are needed\n"},
      {"1\n2\nCALLERS.LOG\nTODAY.ANS\nTODAY.BUL\n",
       "qtally: cannot read 'qtally.cfg': it has 1 line where 5 are needed; its lines must end "
       "with CR LF (DOS text), not LF alone\n"},
  };
  for (const ConfigFailure& c : cases) {
    SCOPED_TRACE(c.message);
    // Clears away the configuration of the case before. On the first pass there is none, which
    // fs::remove reports by its result without throwing.
    fs::remove(board_.boardDir() / "qtally.cfg");
    if (c.config) board_.write("qtally.cfg", c.config);
    // Written before the list is taken, so that the list holds it. A normal run would have removed
    // or rewritten this work file, so its bytes show that the configuration is checked first.
    board_.write("file2.dat", "left by an earlier run");
    const std::vector<std::string> before = board_.files();
    ProgramBoard::Result r = board_.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, c.message);
    EXPECT_EQ(board_.files(), before);
    EXPECT_EQ(board_.read("file2.dat"), "left by an earlier run");
  }
}

TEST_F(EndToEndTest, AMissingCallersLogIsNamed) {
  board_.write("qtally.cfg", "b\r\ns\r\nNOLOG.LOG\r\nTODAY.ANS\r\nTODAY.BUL\r\n");
  board_.write("TODAY.BUL", "earlier");
  ProgramBoard::Result r = board_.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors,
            "qtally: cannot open the callers log 'NOLOG.LOG' (qtally.cfg line 3): No such file "
            "or directory\n");
  EXPECT_EQ(board_.read("TODAY.BUL"), "earlier");
  // The configured log is NOLOG.LOG, yet the heading is expected with CALLERS.LOG: its text does
  // not follow the configuration. It also shows that the screen was begun before the log was
  // opened.
  EXPECT_NE(r.screen.find("  Analyzing CALLERS.LOG "), std::string::npos);
}

}  // namespace
}  // namespace qtally

namespace qtally {
namespace {

// What a run on a board leaves: its status, messages, screen and files.
struct RunLeftover {
  ProgramBoard::Result result;
  std::vector<std::pair<std::string, std::string>> files;
};

// Each call makes a board of its own, so no run finds bulletins or work files of another. The
// check on made() is an EXPECT because the ASSERT macros return without a value and cannot be used
// in a function that returns one.
RunLeftover runOnThreads(const std::string& log, std::size_t threads) {
  ProgramBoard board;
  EXPECT_TRUE(board.made());
  board.write("qtally.cfg", BoardRun::kConfig);
  board.write("CALLERS.LOG", log);
  board.setEnvironment("QTALLY_THREADS", std::to_string(threads));
  RunLeftover left;
  left.result = board.run();
  // Taken after the run and with the bytes, because the board is a local and does not outlive this
  // function.
  for (const std::string& name : board.files()) left.files.emplace_back(name, board.read(name));
  return left;
}

// A log large enough to be scanned in stretches on several threads: the run
// leaves the same bytes everywhere however many threads scan it, a Ctrl-Z
// or a line too long part way included.
TEST(EndToEndThreadsTest, ALargeLogLeavesTheSameBytesOnEveryNumberOfThreads) {
  LogShape shape;
  // 12 << 20 is 12,582,912 bytes, so the cuts at 9 << 20 and 10 << 20 below fall well inside the
  // text.
  shape.bytes = 12 << 20;
  shape.quoteEvery = 500;
  const std::string random = randomLog(5, shape);
  const std::string todays = connectLine("14400", BoardRun::kToday) + downloadLine("DOOM19S.ZIP") +
                             downloadLine("PKZ204G.EXE") + downloadLine("DOOM19S.ZIP");
  // In the Ctrl-Z case today's calls stand on both sides of the byte, so scans that disagreed
  // about where to stop would not read the same calls. The cuts go by bytes and may split a line,
  // which does no harm because every thread count gets the same log.
  const struct {
    std::string log;
    const char* why;
  } cases[] = {
      {random + todays, "a log of many days"},
      {random.substr(0, 9 << 20) + todays + "\x1a" + random.substr(9 << 20) + todays,
       "a Ctrl-Z part way"},
      {random.substr(0, 10 << 20) + std::string(40000, 'x') + "\r\n" + random.substr(10 << 20),
       "a line too long part way"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The run on one thread is the reference. The test does not ask that it succeeds, only that
    // the others end in the same way, with the same status and messages.
    const RunLeftover one = runOnThreads(c.log, 1);
    constexpr std::size_t kCounts[] = {2, 3, 8};
    constexpr std::size_t kSmallRunCounts[] = {3};
    // The full list tries 2, 3 and 8 threads and the small one only 3, since each count costs
    // another run over a log of about 12 MiB.
    for (std::size_t threads : fullOrSmall(kCounts, kSmallRunCounts)) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const RunLeftover many = runOnThreads(c.log, threads);
      EXPECT_EQ(many.result.status, one.result.status);
      EXPECT_EQ(many.result.errors, one.result.errors);
      EXPECT_TRUE(sameBytes(one.result.screen, many.result.screen));
      // An ASSERT, because the loop below indexes both lists by the length of the first: with a
      // file missing it would read past the end.
      ASSERT_EQ(many.files.size(), one.files.size());
      for (std::size_t i = 0; i < one.files.size(); ++i) {
        EXPECT_EQ(many.files[i].first, one.files[i].first);
        EXPECT_TRUE(sameBytes(one.files[i].second, many.files[i].second)) << one.files[i].first;
      }
    }
  }
}

}  // namespace
}  // namespace qtally
