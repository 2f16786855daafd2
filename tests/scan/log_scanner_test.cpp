/*
 * Runs the log scan over small made-up logs in an in-memory file system and checks what it leaves:
 * the count of today's downloads, the counts shown on the way, the last call date and the list of
 * names. Logs are put together from connection and download lines, and a connection line sets the
 * date by which the downloads after it are judged. Further tests look at the order of reads and
 * writes and at the message of a failure.
 */
#include "scan/log_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "files/file_table.h"
#include "files/memory_file_system.h"
#include "records/work_files.h"
#include "support/callers_log.h"
#include "support/failure_of.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kToday = "12/23/26";

std::string connect(std::string_view speed, std::string_view date) {
  return connectLine(speed, date);
}
std::string download(std::string_view name) { return downloadLine(name); }

class LogScannerTest : public ::testing::Test {
 protected:
  // Scans `log`; returns the counts shown on the screen, in order.
  std::vector<Count> scan(std::string_view log) {
    // shown_ is not cleared here, so a second call in the same test would return the counts of
    // both scans.
    fs_.addFile("CALLERS.LOG", std::string(log));
    scanner_.scan("CALLERS.LOG", kToday);
    return shown_;
  }

  std::string downloadList() { return fs_.contents(kDownloadList).value_or("<none>"); }

  // The order of these members matters: files_ takes fs_, and scanner_ takes files_ and writes to
  // shown_, so each has to be built before, and destroyed after, the member that uses it.
  MemoryFileSystem fs_;
  FileTable files_{fs_};
  std::vector<Count> shown_;
  LogScanner scanner_{files_, [this](Count c) { shown_.push_back(c); }};
};

TEST_F(LogScannerTest, CountsTodaysDownloadsAndListsTheirNames) {
  const std::string log = connect("2400", "12/22/26") + download("OLD.ZIP") +
                          connect("14400", "12/23/26") + download("DOOM19S.ZIP") +
                          "Read messages\r\n" + download("PKZ204G.EXE");
  // OLD.ZIP belongs to the call of 12/22 and neither counts nor shows; the two names after the
  // call of 12/23 give 1 and 2, and the line between them changes nothing.
  EXPECT_EQ(scan(log), (std::vector<Count>{1, 2}));
  EXPECT_EQ(scanner_.todayCount(), 2);
  EXPECT_EQ(downloadList(), "\"DOOM19S.ZIP\"\r\n\"PKZ204G.EXE\"\r\n");
  EXPECT_FALSE(files_.anyOpen());
}

TEST_F(LogScannerTest, ADownloadOfAnotherDateResetsTheCountButKeepsTheList) {
  const std::string log = connect("9600", "12/23/26") + download("FIRST.ZIP") +
                          download("SECOND.ZIP") + connect("9600", "12/24/26") +
                          download("LATER.ZIP");
  EXPECT_EQ(scan(log), (std::vector<Count>{1, 2}));
  // LATER.ZIP comes under 12/24, so it sets the count back to 0, but it shows no third number and
  // takes nothing off the list.
  EXPECT_EQ(scanner_.todayCount(), 0);
  EXPECT_EQ(downloadList(), "\"FIRST.ZIP\"\r\n\"SECOND.ZIP\"\r\n");
}

struct CallDateCase {
  std::string log;
  std::string callDate;
  const char* why;
};

TEST_F(LogScannerTest, TheCallDateComesFromTheItemThatHoldsTheMarker) {
  const CallDateCase cases[] = {
      {connect("12000", "12/23/26"), "12/23/26",
       "a five-digit speed takes 40 characters though it holds a four-digit marker"},
      {connect("24000", "12/23/26"), "12/23/26", "so does at 24000, which holds at 2400"},
      {"x at 2400 12/23/26" + std::string(31, 'z') + ", node 1, more after the comma\r\n",
       "12/23/26", "a comma splits the line; the tail is the item's, not the line's"},
      {"at 1200 12/2\r\n", "at 1200 ", "an item shorter than its tail gives its own first 8"},
      {"AT 2400 12/23/26" + std::string(31, ' ') + "x\r\n", "", "a capital A is no marker"},
  };
  for (const CallDateCase& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile("L", c.log);
    LogScanner scanner(files, nullptr);
    scanner.scan("L", kToday);
    EXPECT_EQ(scanner.callDate(), c.callDate);
  }
}

struct EndCase {
  std::string_view tail;
  Count count;
  const char* why;
};

TEST_F(LogScannerTest, WhereTheLogEnds) {
  // One counted download stands before each tail, so a count of 1 means that the tail gave nothing
  // and 2 that its download was read.
  const std::string start = connect("2400", "12/23/26") + download("A1234.ZIP");
  const EndCase cases[] = {
      {""sv, 1, "the end of the file"},
      {"   "sv, 1, "spaces after the last line end end the scan like the end of the log"},
      {"  \x1a"sv, 1, "so do spaces before a Ctrl-Z"},
      {"\x1a   Downloaded file: B1234.ZIP (Z)\r\n"sv, 1, "nothing after a Ctrl-Z is read"},
      {"   Downloaded file: B1234.ZIP (Z)"sv, 2, "a last line without a line end is read"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile("L", start + std::string(c.tail));
    LogScanner scanner(files, nullptr);
    scanner.scan("L", kToday);
    EXPECT_EQ(scanner.todayCount(), c.count);
  }
}

TEST_F(LogScannerTest, EmptyLogsAndEarlyDownloads) {
  EXPECT_TRUE(scan("").empty());
  EXPECT_EQ(scanner_.todayCount(), 0);
  EXPECT_FALSE(fs_.exists(kDownloadList));
  // A download before any connection line counts as today's.
  MemoryFileSystem fs;
  FileTable files(fs);
  fs.addFile("L", download("EARLY.ZIP") + "downloaded file: LOWER.ZIP (Z)\r\n");
  // A scanner that has met no connection line has an empty call date, and an empty text occurs in
  // any day's key, so EARLY.ZIP counts. LOWER.ZIP fails on the small d of its phrase.
  LogScanner scanner(files, nullptr);
  scanner.scan("L", kToday);
  EXPECT_EQ(scanner.todayCount(), 1);
  EXPECT_EQ(fs.contents(kDownloadList), "\"EARLY.ZIP\"\r\n");
}

TEST(LogScannerWritesTest, TheNamesOfOneBufferGoOutInOneWriteBeforeTheNextRead) {
  // Many downloads to a buffer: the list is written once per read of the
  // log, between the reads, so what is held back never outgrows a buffer.
  std::string log = connect("2400", "12/23/26");
  for (int i = 0; i < 400; ++i)
    log += download(std::string("F").append(std::to_string(i)).append(".ZIP"));
  MemoryFileSystem fs;
  FileTable files(fs);
  fs.addFile("L", log);
  std::vector<Count> shown;
  constexpr std::size_t kBuffer = 4096;
  LogScanner(
      files, [&shown](Count c) { shown.push_back(c); }, kBuffer)
      .scan("L", kToday);
  ASSERT_EQ(shown.size(), 400u);
  EXPECT_EQ(shown.back(), 400);
  std::size_t reads = 0;
  std::size_t writes = 0;
  // Holds the latest read of the log or write of any file; finding "read L" here at each write of
  // the list proves that a read came in between.
  std::string last;
  for (const std::string& op : fs.operations()) {
    if (op == "read L") ++reads;
    if (op == "write " + std::string(kDownloadList)) {
      ++writes;
      EXPECT_EQ(last, "read L") << "two writes of the list between two reads";
    }
    if (op == "read L" || op.rfind("write ", 0) == 0) last = op;
  }
  // Holds for a log whose size is no multiple of the buffer: 10000 bytes would take two full
  // reads, one of 1808 bytes and one that gets nothing, and 10000 / 4096 + 2 is 4.
  EXPECT_EQ(reads, log.size() / kBuffer + 2);  // the last one finds the end
  EXPECT_GE(writes, reads - 2);
  EXPECT_LE(writes, reads);
  // The plain scan's list, name for name.
  MemoryFileSystem plainFs;
  FileTable plainFiles(plainFs);
  plainFs.addFile("L", log);
  LogScanner(plainFiles, nullptr, kBuffer).scanItemByItem("L", kToday);
  EXPECT_EQ(fs.contents(kDownloadList), plainFs.contents(kDownloadList));
}

TEST_F(LogScannerTest, FailuresNameTheFile) {
  EXPECT_EQ(failureOf([&] { scanner_.scan("NOPE.LOG", kToday); }),
            "cannot open 'NOPE.LOG': No such file or directory");
  MemoryFileSystem fs;
  FileTable files(fs);
  fs.addFile("L", connect("2400", "12/23/26") + download("A1234.ZIP"));
  // A directory under the list's name makes opening it for appending fail; the log has a download
  // that counts so that the scan gets as far as opening it.
  fs.addDirectory(kDownloadList);
  EXPECT_EQ(failureOf([&] { LogScanner(files, nullptr).scan("L", kToday); }),
            "cannot open 'file1.dat' for appending: Is a directory");
}

}  // namespace
}  // namespace qtally
