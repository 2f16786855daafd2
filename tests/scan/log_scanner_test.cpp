/*
 * Runs the log scanner over small callers logs held in a memory file system and checks what a scan
 * leaves behind. A connection item sets the call date; a download item under today's date raises
 * the count, shows it and puts its name in the download list, while one under another date sets
 * the count back to zero. Further tests cover where a scan stops, how list writes fall between log
 * reads, what an observer is told and which notes are kept. Several cases run with tiny buffers,
 * because results must not depend on where a read happens to split the log.
 */
#include "scan/log_scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "files/file_table.h"
#include "files/memory_file_system.h"
#include "records/work_files.h"
#include "scan/call_date.h"
#include "scan/scan_observer.h"
#include "support/callers_log.h"
#include "support/failure_of.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kToday = "12/23/26";

// One file system, file table and scanner for a test that scans once. Tests that loop over cases
// build their own, so that no count, call date or list comes over from an earlier log.
class LogScannerTest : public ::testing::Test {
 protected:
  // Scans `log`; returns the counts shown on the screen, in order.
  std::vector<Count> scan(std::string_view log) {
    fs_.addFile("CALLERS.LOG", std::string(log));
    scanner_.scan("CALLERS.LOG", kToday);
    return shown_;
  }

  std::string downloadList() { return fs_.contents(kDownloadList).value_or("<none>"); }

  // The order of these members matters: files_ is built on fs_, and scanner_ on files_ with a
  // callback into shown_. Members are constructed in this order and destroyed in reverse, so the
  // scanner goes first.
  MemoryFileSystem fs_;
  FileTable files_{fs_};
  std::vector<Count> shown_;
  LogScanner scanner_{files_, [this](Count c) { shown_.push_back(c); }};
};

// OLD.ZIP follows a connection of the day before, so it is neither counted nor listed. The "Read
// messages" line between the other two leaves the call date alone, and PKZ204G.EXE still counts as
// the second.
TEST_F(LogScannerTest, CountsTodaysDownloadsAndListsTheirNames) {
  const std::string log = connectLine("2400", "12/22/26") + downloadLine("OLD.ZIP") +
                          connectLine("14400", "12/23/26") + downloadLine("DOOM19S.ZIP") +
                          "Read messages\r\n" + downloadLine("PKZ204G.EXE");
  EXPECT_EQ(scan(log), (std::vector<Count>{1, 2}));
  EXPECT_EQ(scanner_.todayCount(), 2);
  EXPECT_EQ(downloadList(), "\"DOOM19S.ZIP\"\r\n\"PKZ204G.EXE\"\r\n");
  EXPECT_FALSE(files_.anyOpen());
}

// LATER.ZIP brings the count from 2 to 0, but nothing is shown for the reset, so the screen's last
// number stays 2. The two names already listed remain, which means that the list can hold more
// names than the final count.
TEST_F(LogScannerTest, ADownloadOfAnotherDateResetsTheCountButKeepsTheList) {
  const std::string log = connectLine("9600", "12/23/26") + downloadLine("FIRST.ZIP") +
                          downloadLine("SECOND.ZIP") + connectLine("9600", "12/24/26") +
                          downloadLine("LATER.ZIP");
  EXPECT_EQ(scan(log), (std::vector<Count>{1, 2}));
  EXPECT_EQ(scanner_.todayCount(), 0);
  EXPECT_EQ(downloadList(), "\"FIRST.ZIP\"\r\n\"SECOND.ZIP\"\r\n");
}

struct CallDateCase {
  std::string log;
  std::string callDate;
  const char* why;
};

// In the comma row the item ends before the comma: 8 bytes of date and 31 of filler make exactly
// the 39-byte tail. Counting back from the end of the line would start well past the date. The
// last row finds no marker, so the call date keeps its initial empty value.
TEST_F(LogScannerTest, TheCallDateComesFromTheItemThatHoldsTheMarker) {
  const CallDateCase cases[] = {
      {connectLine("12000", "12/23/26"), "12/23/26",
       "a five-digit speed takes 40 characters though it holds a four-digit marker"},
      {connectLine("24000", "12/23/26"), "12/23/26", "so does at 24000, which holds at 2400"},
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
    // No callback is given here; the scan runs without showing its counts.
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

// The opening call and download always give a count of 1, so a 2 shows that the download in the
// tail was read as well.
TEST_F(LogScannerTest, WhereTheLogEnds) {
  const std::string start = connectLine("2400", "12/23/26") + downloadLine("A1234.ZIP");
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
  // The list is not created by a log that gives it no name, so a later step cannot count on the
  // file being there.
  EXPECT_FALSE(fs_.exists(kDownloadList));
  // A download before any connection line counts as today's.
  MemoryFileSystem fs;
  FileTable files(fs);
  // The call date is still empty before the first connection, and an empty date occurs in every
  // key, so EARLY.ZIP counts. The second line is refused for its small d.
  fs.addFile("L", downloadLine("EARLY.ZIP") + "downloaded file: LOWER.ZIP (Z)\r\n");
  LogScanner scanner(files, nullptr);
  scanner.scan("L", kToday);
  EXPECT_EQ(scanner.todayCount(), 1);
  EXPECT_EQ(fs.contents(kDownloadList), "\"EARLY.ZIP\"\r\n");
}

TEST(LogScannerWritesTest, TheNamesOfOneBufferGoOutInOneWriteBeforeTheNextRead) {
  // Many downloads to a buffer: the list is written once per read of the
  // log, between the reads, so what is held back never outgrows a buffer.
  std::string log = connectLine("2400", "12/23/26");
  // F0.ZIP to F399.ZIP are all of today, so every buffer of this log holds several names that must
  // go out together.
  for (int i = 0; i < 400; ++i)
    log += downloadLine(std::string("F").append(std::to_string(i)).append(".ZIP"));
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
  std::string last;
  for (const std::string& op : fs.operations()) {
    if (op == "read L") ++reads;
    if (op == "write " + std::string(kDownloadList)) {
      ++writes;
      EXPECT_EQ(last, "read L") << "two writes of the list between two reads";
    }
    // Opens, closes and other operations are passed over, so the check above compares a list write
    // only with the read or write that came before it.
    if (op == "read L" || op.rfind("write ", 0) == 0) last = op;
  }
  // The whole buffers, one part-filled buffer and the empty read. A log of an exact multiple of
  // kBuffer bytes would have no part-filled read, and this sum would be one too high.
  EXPECT_EQ(reads, log.size() / kBuffer + 2);  // the last one finds the end
  // The slack of two allows for the read that finds the end and for one other read that completes
  // no download.
  EXPECT_GE(writes, reads - 2);
  EXPECT_LE(writes, reads);
  // The plain scan's list, name for name.
  MemoryFileSystem plainFs;
  FileTable plainFiles(plainFs);
  plainFs.addFile("L", log);
  // The item-by-item scan serves as the reference: gathering names into larger writes must change
  // neither their order nor their bytes.
  LogScanner(plainFiles, nullptr, kBuffer).scanItemByItem("L", kToday);
  EXPECT_EQ(fs.contents(kDownloadList), plainFs.contents(kDownloadList));
}

// The log needs one download of today to reach the list at all. A directory under the list's name
// then makes the open for appending fail, and the message names the list and not the log.
TEST_F(LogScannerTest, FailuresNameTheFile) {
  EXPECT_EQ(failureOf([&] { scanner_.scan("NOPE.LOG", kToday); }),
            "cannot open 'NOPE.LOG': No such file or directory");
  MemoryFileSystem fs;
  FileTable files(fs);
  fs.addFile("L", connectLine("2400", "12/23/26") + downloadLine("A1234.ZIP"));
  fs.addDirectory(kDownloadList);
  EXPECT_EQ(failureOf([&] { LogScanner(files, nullptr).scan("L", kToday); }),
            "cannot open 'file1.dat' for appending: Is a directory");
}

// Writes down what an observed scan tells, each item with the log's bytes at
// its offset, so that a wrong offset shows.
class Recorder final : public ScanObserver {
 public:
  // Only a view of the log is kept, so the string passed in must outlive the recorder.
  explicit Recorder(std::string_view log) : log_(log) {}
  // The marker arrives as an index into kConnectionMarkers; writing its text shows which marker
  // decided the date.
  void onConnection(std::string_view item, std::uint64_t offset, std::size_t marker,
                    std::string_view callDate) override {
    events.push_back("call " + at(item, offset) + " " +
                     std::string(kConnectionMarkers[marker].text) + " [" + std::string(callDate) +
                     "]");
  }
  void onTodaysDownload(std::string_view item, std::uint64_t offset, Count count,
                        const std::optional<std::string>& name) override {
    events.push_back("today " + at(item, offset) + " " + std::to_string(int(count)) + " " +
                     name.value_or("<none>"));
  }
  // The count arrives as it stood before the reset, so a reset after one download is written with
  // a 1.
  void onCountReset(std::string_view item, std::uint64_t offset, Count dropped) override {
    events.push_back("reset " + at(item, offset) + " " + std::to_string(int(dropped)));
  }
  // The cases below fix the numbers: 0 is the end of the file, told with offset 0; 1 is a Ctrl-Z,
  // with its own offset; 2 is an unclosed quote, with the offset of that quote; 3 is an item too
  // long, with the offset where it starts.
  void onEnd(const ScanEnd& end) override {
    events.push_back("end " + std::to_string(int(end.kind)) + " " + std::to_string(end.offset));
  }
  std::vector<std::string> events;

 private:
  // The offset, and whether the log holds the item's first bytes there.
  std::string at(std::string_view item, std::uint64_t offset) const {
    // (A quoted item stands at its opening quote.)
    const std::size_t from = log_.substr(offset, 1) == "\"" ? offset + 1 : offset;
    // Eight bytes are enough to expose a shifted offset. An item shorter than that would compare
    // unequal wherever the log goes on after it, so the cases use longer ones.
    const bool there = log_.substr(from, 8) == item.substr(0, 8);
    return std::to_string(offset) + (there ? "" : "(elsewhere)");
  }
  std::string_view log_;
};

// The first download stands at 63: the call takes 60 bytes and the three spaces that lead the line
// are not part of the item. In the quote row "x, " also takes three bytes, so the opening quote is
// at 63 too. That one item holds two download lines but counts once, with the first name.
TEST(LogScannerObserverTest, TellsEachCallDownloadResetAndTheEndWhereItStands) {
  const std::string call = connectLine("2400", kToday);        // 60 bytes
  const std::string other = connectLine("14400", "12/22/26");  // 61 bytes
  const std::string a = downloadLine("A.ZIP");                 // 34 bytes
  struct Case {
    std::string log;
    std::vector<std::string> events;
    const char* why;
  };
  const std::string tooLong = call + std::string(40000, 'x') + "\r\n";
  const Case kCases[] = {
      {call + a + other + a + "\x1a" + a,
       {"call 0 at 2400 [12/23/26]", "today 63 1 A.ZIP", "call 96 at 14400 [12/22/26]",
        "reset 161 1", "end 1 194"},
       "a reset, then a Ctrl-Z"},
      {call + "x, \"" + a + a,
       {"call 0 at 2400 [12/23/26]", "today 63 1 A.ZIP", "end 2 63"},
       "a quote that no quote closes: one item to the end"},
      {tooLong, {"call 0 at 2400 [12/23/26]", "end 3 60"}, "an item too long for a text"},
      {call + a,
       {"call 0 at 2400 [12/23/26]", "today 63 1 A.ZIP", "end 0 0"},
       "the end of the file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // With a buffer of 1 or 7 bytes every item here spans several reads, so an offset counted
    // within the buffer and not from the log's start would show up as a wrong number.
    for (std::size_t buffer : {std::size_t{1}, std::size_t{7}, std::size_t{64}, kLogBufferSize}) {
      SCOPED_TRACE("a buffer of " + std::to_string(buffer));
      MemoryFileSystem fs;
      FileTable files(fs);
      fs.addFile("CALLERS.LOG", c.log);
      LogScanner scanner(files, nullptr, buffer);
      Recorder recorder(c.log);
      scanner.observe(&recorder);
      // A scan that ends in a Failure must have told its end before throwing, since the events are
      // compared after the catch.
      try {
        scanner.scan("CALLERS.LOG", kToday);
      } catch (const Failure&) {
      }
      EXPECT_EQ(recorder.events, c.events);
    }
  }
}

// What the scan notes on its way for a run's warnings, told alike by both
// ways of scanning and whatever the buffer's size.
TEST(LogScannerNotesTest, WhatTheScanMeetsBeyondItsCounts) {
  const std::string call = connectLine("2400", kToday) + downloadLine("A.ZIP");
  // A marker value is needed because 0 is a real place for a Ctrl-Z, as in the row where it comes
  // first.
  constexpr std::uint64_t kNone = ScanNotes::kNoOffset;
  struct Case {
    std::string log;
    // The bytes before the first Ctrl-Z, or the whole log when there is none.
    std::uint64_t dataBytes;
    std::uint64_t ctrlZ;
    // Counted from just after the first Ctrl-Z: the tail "\x1a\x1a\r\n\x1a\n" leaves 5 bytes
    // behind it. Further Ctrl-Zs and line ends there are padding and do not set dataAfterCtrlZ.
    std::uint64_t afterCtrlZ;
    bool dataAfterCtrlZ;
    bool connections;
    // Line feeds that end a line without a carriage return before them. "a\nb\nc\r\n" has two, and
    // one inside quotes is part of the item and not counted.
    std::uint64_t strayLineFeeds;
    // Only downloads of today count here. B.ZIP between the two long names adds nothing, the first
    // long name is the one kept, and the same name under another day's call leaves 0.
    std::uint64_t longNames;
    std::string firstLongName;
    const char* why;
  };
  const std::size_t n = call.size();
  const Case kCases[] = {
      {call, n, kNone, 0, false, true, 0, 0, "", "a clean log"},
      {"", 0, kNone, 0, false, false, 0, 0, "", "an empty log"},
      {downloadLine("A.ZIP"), downloadLine("A.ZIP").size(), kNone, 0, false, false, 0, 0, "",
       "no connection line"},
      {call + "\x1a", n, n, 0, false, true, 0, 0, "", "a Ctrl-Z at the end"},
      {call + "\x1a\x1a\r\n\x1a\n", n, n, 5, false, true, 0, 0, "", "a tail of padding"},
      {call + "\x1a" + call, n, n, n, true, true, 0, 0, "", "calls after a Ctrl-Z"},
      {call + "\x1a\r\n\x1a x", n, n, 5, true, true, 0, 0, "", "a byte after the padding"},
      {"\x1a" + call, 0, 0, n, true, false, 0, 0, "", "a Ctrl-Z first: no data at all"},
      {"a\nb\nc\r\n" + call, 7 + n, kNone, 0, false, true, 2, 0, "", "two lines end in LF"},
      {"a\n\r\nb\r\n", 7, kNone, 0, false, false, 1, 0, "", "an LF, then CR LF"},
      {"\"a\nb\"\r\n", 7, kNone, 0, false, false, 0, 0, "", "an LF inside quotes"},
      {call + downloadLine("ABCDEFGHIJ.ZIP") + downloadLine("B.ZIP") +
           downloadLine("VERYLONGNAME.EXE"),
       n + downloadLine("ABCDEFGHIJ.ZIP").size() + downloadLine("B.ZIP").size() +
           downloadLine("VERYLONGNAME.EXE").size(),
       kNone, 0, false, true, 0, 2, "ABCDEFGHIJ.ZIP", "two names too long for the window"},
      {connectLine("2400", "12/22/26") + downloadLine("ABCDEFGHIJ.ZIP"),
       connectLine("2400", "12/22/26").size() + downloadLine("ABCDEFGHIJ.ZIP").size(), kNone, 0,
       false, true, 0, 0, "", "a long name of another day"},
  };
  for (const Case& c : kCases) {
    // Buffers of 1 and 3 bytes part a CR from its LF and a Ctrl-Z from the bytes after it, so the
    // notes must be carried from one read to the next.
    for (const std::size_t buffer : {std::size_t{1}, std::size_t{3}, kLogBufferSize}) {
      for (const bool itemByItem : {false, true}) {
        SCOPED_TRACE(std::string(c.why) + ", buffer " + std::to_string(buffer) +
                     (itemByItem ? ", item by item" : ""));
        MemoryFileSystem fs;
        FileTable files(fs);
        fs.addFile("L", c.log);
        LogScanner scanner(files, nullptr, buffer);
        if (itemByItem) {
          scanner.scanItemByItem("L", kToday);
        } else {
          scanner.scan("L", kToday);
        }
        const ScanNotes& notes = scanner.notes();
        EXPECT_EQ(notes.dataBytes, c.dataBytes);
        EXPECT_EQ(notes.ctrlZOffset, c.ctrlZ);
        EXPECT_EQ(notes.bytesAfterCtrlZ, c.afterCtrlZ);
        EXPECT_EQ(notes.dataAfterCtrlZ, c.dataAfterCtrlZ);
        EXPECT_EQ(notes.connections, c.connections);
        EXPECT_EQ(notes.strayLineFeeds, c.strayLineFeeds);
        EXPECT_EQ(notes.longNames, c.longNames);
        EXPECT_EQ(notes.firstLongName, c.firstLongName);
      }
    }
  }
}

}  // namespace
}  // namespace qtally
