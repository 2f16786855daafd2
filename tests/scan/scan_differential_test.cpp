// The scan as the program does it (ItemScanner, LogScanner::scan)
// against the plain reading of the same bytes (tests/support/reference_scan,
// one byte at a time from the rules; LogScanner::scanItemByItem): hand-made
// logs and seeded random ones full of the bytes that change how items are
// read, through buffers of many sizes so that each of them falls on a
// buffer's edge somewhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "files/file_system.h"
#include "files/file_table.h"
#include "files/forwarding_file_system.h"
#include "files/memory_file_system.h"
#include "itemscan/byte_marker.h"
#include "itemscan/item_scanner.h"
#include "records/record_reader.h"
#include "records/work_files.h"
#include "scan/call_date.h"
#include "scan/download_item.h"
#include "scan/log_scanner.h"
#include "support/bytes_diff.h"
#include "support/callers_log.h"
#include "support/marker_body_names.h"
#include "support/random_callers_log.h"
#include "support/reference_scan.h"
#include "support/test_size.h"

namespace qtally {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr std::string_view kToday = "12/23/26";
constexpr char kLog[] = "L";

// Buffer sizes that put refills in every kind of place: single bytes, odd
// sizes, the size of a mark word and round ones, and the program's own.
constexpr std::size_t kSmallBuffers[] = {1, 2, 3, 7, 63, 64, 65, 100, 511};
constexpr std::size_t kLargeBuffers[] = {61, 128, 1000, 4096, 4099, kDefaultBufferSize};
constexpr std::size_t kSomeLargeBuffers[] = {61, 4099, kDefaultBufferSize};

// The phrases of the scan, in its order: markers, then the download phrase.
std::vector<std::string_view> scanPhrases() {
  // The position in this list is the phrase's bit in the masks, both in phrasesIn and in what
  // scanItems reports, so a change of order has to reach both sides.
  std::vector<std::string_view> phrases;
  for (const ConnectionMarker& m : kConnectionMarkers) phrases.push_back(m.text);
  phrases.push_back(kDownloadPhrase);
  return phrases;
}

std::uint32_t phrasesIn(std::string_view item) {
  // Builds the expected mask by a plain search for each phrase. An item with "at 12000" gets two
  // bits, as it holds "at 1200" as well. The mask has 32 bits, so the list can hold at most 32
  // phrases.
  std::uint32_t found = 0;
  const std::vector<std::string_view> phrases = scanPhrases();
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    if (item.find(phrases[i]) != std::string_view::npos) found |= std::uint32_t{1} << i;
  }
  return found;
}

// --- The program's side -------------------------------------------------

struct PlainItems {
  std::vector<std::string> items;
  std::optional<std::string> failure;
};

// The item reads of the scan loop, one after another.
PlainItems readItems(std::string_view log, std::size_t bufferSize) {
  MemoryFileSystem fs;
  FileTable files(fs);
  fs.addFile(kLog, std::string(log));
  PlainItems result;
  try {
    RecordReader reader(files, kLog, bufferSize);
    std::string item;
    while (!reader.atEnd() && reader.readItemUnlessBlank(item)) result.items.push_back(item);
  } catch (const Failure& f) {
    result.failure = f.message();
  }
  return result;
}

struct Delivered {
  std::vector<std::string> items;
  // Runs parallel to items: the entry at an index is the mask of the phrases found in the item at
  // that index.
  std::vector<std::uint32_t> found;
  std::optional<std::string> failure;
};

// Every item with a phrase, as ItemScanner hands them over to a sink that
// wants them all.
Delivered scanAll(std::string_view log, std::size_t bufferSize) {
  struct Sink : ItemSink {
    Delivered* out;
    std::uint32_t onItem(std::string_view item, std::uint32_t found) override {
      out->items.emplace_back(item);
      out->found.push_back(found);
      return ~std::uint32_t{0};
    }
  };
  MemoryFileSystem fs;
  FileTable files(fs);
  fs.addFile(kLog, std::string(log));
  Delivered result;
  Sink sink;
  sink.out = &result;
  const std::vector<std::string_view> phrases = scanPhrases();
  try {
    RecordReader reader(files, kLog, bufferSize);
    ItemScanner(reader, phrases).scan(sink);
  } catch (const Failure& f) {
    result.failure = f.message();
  }
  return result;
}

struct ScanOutcome {
  Count todayCount = 0;
  std::string callDate;
  std::vector<Count> shown;
  std::optional<std::string> downloadList;
  std::optional<std::string> failure;
  std::vector<std::string> logOperations;  // the operations on the log
  std::vector<std::string> operations;     // all of them
  ScanNotes notes;                         // what a run warns of
};

enum class Way { kFast, kItemByItem };

struct Faults {
  // Counted over all operations of the file system, not only those on the log, so the number for a
  // given read depends on the way of scanning.
  std::size_t failOperation = 0;  // 1-based; 0: none
  std::optional<std::size_t> capacity;
};

ScanOutcome runScanner(std::string_view log, std::size_t bufferSize, Way way,
                       const Faults& faults = {}) {
  // A fresh file system for each run, so no list or fault carries over. Faults are set once the
  // log is in place, and a Failure is recorded instead of passed on, so that what was done before
  // it can still be compared.
  MemoryFileSystem fs;
  FileTable files(fs);
  fs.addFile(kLog, std::string(log));
  if (faults.failOperation != 0) fs.failOperation(faults.failOperation, EIO);
  // The log itself takes up space, so the limit is its size plus the room: with a log of 1000
  // bytes and room for 21, the list can grow to 21 bytes.
  if (faults.capacity) fs.setCapacity(*faults.capacity + log.size());
  ScanOutcome outcome;
  LogScanner scanner(
      files, [&outcome](Count c) { outcome.shown.push_back(c); }, bufferSize);
  try {
    if (way == Way::kFast) {
      scanner.scan(kLog, kToday);
    } else {
      scanner.scanItemByItem(kLog, kToday);
    }
  } catch (const Failure& f) {
    outcome.failure = f.message();
  }
  EXPECT_FALSE(files.anyOpen());
  outcome.todayCount = scanner.todayCount();
  outcome.callDate = scanner.callDate();
  outcome.downloadList = fs.contents(kDownloadList);
  outcome.operations = fs.operations();
  for (const std::string& op : fs.operations()) {
    if (op.size() > 2 && op.compare(op.size() - 2, 2, " L") == 0)
      outcome.logOperations.push_back(op);
  }
  return outcome;
}

// Passes every call on to a MemoryFileSystem, except that a read of the log
// whose bytes would reach byte `failAt` fails with EIO: the failure lies at
// one place of the log, however and on however many threads it is read.
class FailingAtFileSystem : public MemoryFileSystem {
 public:
  explicit FailingAtFileSystem(std::uint64_t failAt) : failAt_(failAt) {}

  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    std::unique_ptr<File> opened;
    if (int error = MemoryFileSystem::open(path, mode, &opened)) return error;
    if (path != kLog) {
      *file = std::move(opened);
    } else {
      *file = std::make_unique<FailingFile>(failAt_, std::move(opened));
    }
    return 0;
  }

 private:
  class FailingFile : public ForwardingFile {
   public:
    FailingFile(std::uint64_t failAt, std::unique_ptr<File> inner)
        : ForwardingFile(std::move(inner)), failAt_(failAt) {}
    IoResult read(char* data, std::size_t size) override {
      if (position_ <= failAt_ && failAt_ < position_ + size) return {0, EIO};
      const IoResult r = ForwardingFile::read(data, size);
      position_ += r.bytes;
      return r;
    }
    IoResult readAt(std::uint64_t offset, char* data, std::size_t size) override {
      if (offset <= failAt_ && failAt_ < offset + size) return {0, EIO};
      return ForwardingFile::readAt(offset, data, size);
    }
    int seek(std::uint64_t offset) override {
      position_ = offset;
      return ForwardingFile::seek(offset);
    }

   private:
    std::uint64_t failAt_;
    std::uint64_t position_ = 0;
  };

  std::uint64_t failAt_;
};

// The scan as a run makes it, on `split.threads` threads in stretches of
// `split.chunkSize` bytes, or the plain one; with a read of the log that
// fails at byte `failAt`, if any.
ScanOutcome runSplit(std::string_view log, std::size_t bufferSize, std::optional<ScanSplit> split,
                     std::optional<std::uint64_t> failAt = std::nullopt, bool inRuns = false) {
  FailingAtFileSystem fs(failAt.value_or(~std::uint64_t{0}));
  FileTable files(fs);
  fs.addFile(kLog, std::string(log));
  ScanOutcome outcome;
  LogScanner scanner(
      files, [&outcome](Count c) { outcome.shown.push_back(c); }, bufferSize,
      split.value_or(ScanSplit{}));
  if (inRuns) {
    // Counts shown in runs: each run must rise one by one from its first.
    scanner.showCountsInRuns([&outcome](Count first, Count last) {
      EXPECT_LE(first, last);
      for (Count c = first; c <= last; c += 1) outcome.shown.push_back(c);
    });
  }
  try {
    if (split) {
      scanner.scan(kLog, kToday);
    } else {
      scanner.scanItemByItem(kLog, kToday);
    }
  } catch (const Failure& f) {
    outcome.failure = f.message();
  }
  EXPECT_FALSE(files.anyOpen());
  outcome.todayCount = scanner.todayCount();
  outcome.callDate = scanner.callDate();
  outcome.downloadList = fs.contents(kDownloadList);
  outcome.notes = scanner.notes();
  return outcome;
}

// Stretches of `chunkSize` bytes from byte 0 on, scanned on `threads`.
ScanSplit split(std::size_t threads, std::uint64_t chunkSize) {
  return ScanSplit{threads, 0, chunkSize};
}

void expectSameOutcome(const ScanOutcome& split, const ScanOutcome& plain) {
  EXPECT_EQ(split.failure, plain.failure);
  EXPECT_EQ(split.todayCount, plain.todayCount);
  EXPECT_EQ(split.callDate, plain.callDate);
  EXPECT_EQ(split.shown, plain.shown);
  EXPECT_EQ(split.downloadList.has_value(), plain.downloadList.has_value());
  EXPECT_TRUE(sameBytes(plain.downloadList.value_or(""), split.downloadList.value_or("")));
  // What a run that succeeds warns of.
  if (plain.failure) return;
  EXPECT_EQ(split.notes.dataBytes, plain.notes.dataBytes);
  EXPECT_EQ(split.notes.ctrlZOffset, plain.notes.ctrlZOffset);
  EXPECT_EQ(split.notes.bytesAfterCtrlZ, plain.notes.bytesAfterCtrlZ);
  EXPECT_EQ(split.notes.dataAfterCtrlZ, plain.notes.dataAfterCtrlZ);
  EXPECT_EQ(split.notes.connections, plain.notes.connections);
  EXPECT_EQ(split.notes.strayLineFeeds, plain.notes.strayLineFeeds);
  EXPECT_EQ(split.notes.longNames, plain.notes.longNames);
  EXPECT_EQ(split.notes.firstLongName, plain.notes.firstLongName);
}

// The scan in stretches of each of `chunkSizes` bytes, on each number of
// threads from 1 to 8, against the plain scan.
void expectSplitsAsPlain(std::string_view log, std::size_t bufferSize,
                         std::span<const std::uint64_t> chunkSizes) {
  SCOPED_TRACE("buffer of " + std::to_string(bufferSize) + " bytes");
  const ScanOutcome plain = runSplit(log, bufferSize, std::nullopt);
  constexpr std::size_t kEveryCount[] = {1, 2, 3, 4, 5, 6, 7, 8};
  constexpr std::size_t kSmallRunCounts[] = {1, 2, 5, 8};
  for (std::size_t i = 0; i < chunkSizes.size(); ++i) {
    for (std::size_t threads : fullOrSmall(kEveryCount, kSmallRunCounts)) {
      SCOPED_TRACE("stretches of " + std::to_string(chunkSizes[i]) + " bytes on " +
                   std::to_string(threads) + " threads");
      // Odd numbers of threads show the counts in runs.
      expectSameOutcome(
          runSplit(log, bufferSize, split(threads, chunkSizes[i]), std::nullopt, threads % 2 == 1),
          plain);
      if (testing::Test::HasFailure()) return;
    }
  }
}

// --- Comparisons --------------------------------------------------------

void expectSameAsReference(std::string_view log, std::size_t bufferSize) {
  SCOPED_TRACE("buffer of " + std::to_string(bufferSize) + " bytes");
  // Takes no buffer size, as the same log has to give the same result through any buffer. It is
  // set against three things in turn: the items read one by one, the items delivered for their
  // phrases, and a full scan.
  const ReferenceScan reference = referenceScan(log, kToday);

  const PlainItems plain = readItems(log, bufferSize);
  // A wrong count does not end the check: the loop still compares as far as the shorter list goes
  // and reports the first item that differs, which tells more than the count.
  EXPECT_EQ(plain.items.size(), reference.items.size());
  for (std::size_t i = 0; i < plain.items.size() && i < reference.items.size(); ++i) {
    if (plain.items[i] != reference.items[i]) {
      ADD_FAILURE() << "item " << i << " read differs:\n"
                    << sameBytes(reference.items[i], plain.items[i]).message();
      break;
    }
  }
  // The reference only tells that the log fails, not with what message; messages are compared
  // between the program's own ways instead.
  EXPECT_EQ(plain.failure.has_value(), reference.failed) << plain.failure.value_or("");

  const Delivered delivered = scanAll(log, bufferSize);
  std::vector<std::string> withPhrases;
  std::vector<std::uint32_t> foundInThem;
  for (const std::string& item : reference.items) {
    if (const std::uint32_t found = phrasesIn(item)) {
      withPhrases.push_back(item);
      foundInThem.push_back(found);
    }
  }
  EXPECT_EQ(delivered.items.size(), withPhrases.size());
  for (std::size_t i = 0; i < delivered.items.size() && i < withPhrases.size(); ++i) {
    if (delivered.items[i] != withPhrases[i] || delivered.found[i] != foundInThem[i]) {
      ADD_FAILURE() << "item " << i << " with a phrase differs (found " << delivered.found[i]
                    << ", expected " << foundInThem[i] << "):\n"
                    << sameBytes(withPhrases[i], delivered.items[i]).message();
      break;
    }
  }
  EXPECT_EQ(delivered.failure, plain.failure);

  const ScanOutcome fast = runScanner(log, bufferSize, Way::kFast);
  EXPECT_EQ(fast.todayCount, reference.todayCount);
  EXPECT_EQ(fast.callDate, reference.callDate);
  EXPECT_EQ(fast.shown, reference.shown);
  // A list that was never made and one that is empty are different outcomes. The bytes are
  // compared separately, with a missing list taken as empty.
  EXPECT_EQ(fast.downloadList.has_value(), reference.downloadListExists);
  EXPECT_TRUE(sameBytes(reference.downloadList, fast.downloadList.value_or("")));
  EXPECT_EQ(fast.failure.has_value(), reference.failed) << fast.failure.value_or("");

  const ScanOutcome slow = runScanner(log, bufferSize, Way::kItemByItem);
  EXPECT_EQ(fast.failure, slow.failure);
  // Equal sequences of operations mean that the fast way neither reads ahead nor asks again at the
  // end of the log where the plain loop does not.
  EXPECT_EQ(fast.logOperations, slow.logOperations)
      << "the log is read at other points than by the plain loop";
}

// The fast scan and the plain one under the same fault: a failed read of the
// log (the k-th read), or a disk that fills while the download list grows.
void expectSameUnderFaults(std::string_view log, std::size_t bufferSize) {
  SCOPED_TRACE("buffer of " + std::to_string(bufferSize) + " bytes");
  // Both ways first run without faults, to learn where their reads lie and how long the list gets;
  // the runs with faults are then aimed by these numbers.
  const ScanOutcome fastRun = runScanner(log, bufferSize, Way::kFast);
  const ScanOutcome slowRun = runScanner(log, bufferSize, Way::kItemByItem);
  // The operation number of the k-th read of the log in each way.
  const auto nthRead = [](const ScanOutcome& run, std::size_t k) -> std::size_t {
    // Finds the k-th "read L" among all operations and gives its number counted from 1: for "read
    // L", "write file1.dat", "read L" and k = 2 that is 3. The fast way gathers names into fewer
    // writes, so the same read may have another number in the slow way, and each way is looked up
    // in its own run. A result of 0 means no such read, which Faults takes as no fault.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < run.operations.size(); ++i) {
      if (run.operations[i] == "read L" && ++seen == k) return i + 1;
    }
    return 0;
  };
  const std::size_t reads = static_cast<std::size_t>(
      std::count(fastRun.logOperations.begin(), fastRun.logOperations.end(), "read L"));
  // Spreads a handful of failing reads over the log, beginning with the first: 50 reads give a
  // step of 8 and k = 1, 9, 17, 25, 33, 41 and 49. With fewer than seven reads each one is tried.
  for (std::size_t k = 1; k <= reads; k += 1 + reads / 7) {
    SCOPED_TRACE("read " + std::to_string(k) + " fails");
    const ScanOutcome fast = runScanner(log, bufferSize, Way::kFast, {nthRead(fastRun, k), {}});
    const ScanOutcome slow =
        runScanner(log, bufferSize, Way::kItemByItem, {nthRead(slowRun, k), {}});
    EXPECT_EQ(fast.failure, slow.failure);
    EXPECT_EQ(fast.shown, slow.shown);
    EXPECT_EQ(fast.downloadList, slow.downloadList);
    EXPECT_EQ(fast.todayCount, slow.todayCount);
  }
  const std::size_t listSize = fastRun.downloadList.value_or("").size();
  // room stays under the full size of the list, so the whole list never fits. A list of 100 bytes
  // gives a step of 21 and room for 0, 21, 42, 63 and 84 bytes; an empty list gives no run at all.
  for (std::size_t room = 0; room < listSize; room += 1 + listSize / 5) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes of the download list");
    const ScanOutcome fast = runScanner(log, bufferSize, Way::kFast, {0, room});
    const ScanOutcome slow = runScanner(log, bufferSize, Way::kItemByItem, {0, room});
    EXPECT_EQ(fast.failure, slow.failure);
    EXPECT_EQ(fast.shown, slow.shown);
    EXPECT_EQ(fast.downloadList, slow.downloadList);
  }
}

// --- Tests --------------------------------------------------------------

struct FixtureCase {
  std::string log;
  const char* why;
};

std::vector<FixtureCase> fixtureCases() {
  const std::string call = connectLine("2400", kToday);
  return {
      {"", "an empty log"},
      {call + downloadLine("DOOM19S.ZIP") + connectLine("14400", "12/22/26") +
           downloadLine("OLD.ZIP") + connectLine("9600", kToday) + downloadLine("NEW.ZIP"),
       "today, another day, today again"},
      {downloadLine("EARLY.ZIP") + call, "a download before any connection counts"},
      {connectLine("2400", "12/23/25") + downloadLine("LASTYEAR.ZIP") + call +
           downloadLine("THISYEAR.ZIP") + connectLine("9600", "02/23/26") + downloadLine("FEB.ZIP"),
       "dates that differ in their last byte only, then in their first"},
      {connectLine("12000", kToday) + downloadLine("A1234.ZIP") + connectLine("24000", kToday) +
           downloadLine("B1234.ZIP"),
       "five-digit speeds that hold four-digit markers"},
      {"x at 2400 12/23/26" + std::string(31, 'z') + ", node 1, more\r\n" + downloadLine("C.ZIP"),
       "a comma splits the connection line"},
      {"at 1200 12/2\r\n" + downloadLine("SHORT.ZIP"), "an item shorter than its tail"},
      {call + downloadLine("A1234.ZIP") + "   ", "spaces after the last line end"},
      {call + downloadLine("A1234.ZIP") + "  \x1a  ", "spaces before a Ctrl-Z"},
      {call + "\x1a" + downloadLine("B1234.ZIP"), "nothing after a Ctrl-Z"},
      {call + "   Downloaded file: B1234.ZIP (Z)", "a last line without a line end"},
      {call + "\"" + downloadLine("IN.ZIP") + "\" tail\r\n" + downloadLine("OUT.ZIP"),
       "a quoted item over two lines"},
      {call + "\"never closed, " + downloadLine("X.ZIP"), "a quote that is never closed"},
      {call + "a,\"" + downloadLine("Q1.ZIP") + "\",b,  \"" + downloadLine("Q2.ZIP") + "\"\r\n" +
           downloadLine("Q3.ZIP"),
       "a quote right after a comma, or after a comma and spaces, opens a quoted item"},
      {call + "for \"" + downloadLine("Q4.ZIP") + "\" and \"" + downloadLine("Q5.ZIP") + "\"\r\n",
       "quotes after a byte of the item and spaces are bytes like any other"},
      {call + "\t\"" + downloadLine("Q6.ZIP") + "\"\r\n\t \"" + downloadLine("Q7.ZIP") + "\"\r\n",
       "quotes after a tab at the start of an item"},
      {call + "   Down\0loaded file: NUL.ZIP (Z)\r\n"s + "at\0 2400 12/22/26\0\r\n"s,
       "NUL bytes inside the phrases"},
      {call + "   Downloaded file: A.ZIP (Z)\n\r" + downloadLine("B.ZIP") + "x\n\n\r\r\n",
       "LF bytes and the CR right after them"},
      {call + std::string(32767, 'x') + "\r\n" + downloadLine("AFTER.ZIP"),
       "a line of 32767 bytes is one item"},
      {call + downloadLine("BEFORE.ZIP") + std::string(32768, 'x') + "\r\n" +
           downloadLine("AFTER.ZIP"),
       "a line of 32768 bytes is too long"},
      {call + "\"" + std::string(40000, 'q') + "\"\r\n", "a quoted item that is too long"},
      {call + "x" + std::string(40000, ' ') + "\r\n" + downloadLine("A.ZIP"),
       "trailing spaces count before they are trimmed"},
      {call + std::string(40000, ',') + downloadLine("MANY.ZIP"), "a long run of empty items"},
      {call + std::string(70000, ' ') + downloadLine("SPACES.ZIP"),
       "spaces before an item, longer than a text"},
      {connectLine("2400", "12/22/26") + downloadLine("OLD.ZIP") + "   Downloaded file: BOTH.ZIP " +
           connectLine("9600", kToday) + downloadLine("AFTER.ZIP"),
       "an item with the download phrase before a marker that makes the call today's"},
      {connectLine("2400", "12/22/26") + downloadLine("OLD.ZIP") +
           "at 1200 x Downloaded file: " + connectLine("9600", kToday),
       "a download phrase between two markers of one item"},
      {call + "   Downloaded file: LONGER.ZIP (Zmodem) 12:30, node 1\r\n" +
           "   Downloaded file: FOO.ZIP\r\n" + downloadLine("ABCDEFGHI.ZIP") +
           "Downloaded file: AB\"C.ZIP\r\n" + connectLine("9600", "12/22/26") +
           "   Downloaded file: ABCDEFGHIJKLMN.ZIP\r\n" + call + downloadLine("AB.C") +
           "Downloaded file:X.Y\r\n",
       "names whose window runs past a short item's end, after longer items; long names, "
       "a quote in a name, a long name of another day"},
  };
}

// Each test runs with every body of the byte marker that this machine can
// run, the portable one always among them.
class ScanDifferentialTest : public testing::TestWithParam<MarkerBody> {
 protected:
  void SetUp() override { useMarkerBody(GetParam()); }
  void TearDown() override { useMarkerBody(before_); }

 private:
  MarkerBody before_ = markerBody();
};

INSTANTIATE_TEST_SUITE_P(EveryMarkerBody, ScanDifferentialTest,
                         testing::ValuesIn(runnableMarkerBodies()),
                         [](const testing::TestParamInfo<MarkerBody>& info) {
                           return std::string(markerBodyName(info.param));
                         });

TEST_P(ScanDifferentialTest, HandMadeLogsScanAsThePlainReadingDoes) {
  for (const FixtureCase& c : fixtureCases()) {
    SCOPED_TRACE(c.why);
    for (std::size_t size : kSmallBuffers) expectSameAsReference(c.log, size);
    for (std::size_t size : kLargeBuffers) expectSameAsReference(c.log, size);
  }
}

TEST_P(ScanDifferentialTest, SmallRandomLogsThroughTinyBuffers) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    LogShape shape;
    shape.bytes = 3000;
    shape.quoteEvery = 10;
    shape.nulEvery = 10;
    shape.lfEvery = 10;
    const std::string log = randomLog(seed, shape);
    for (std::size_t size : kSmallBuffers) expectSameAsReference(log, size);
  }
}

TEST_P(ScanDifferentialTest, RandomLogsOfSomeMebibytes) {
  const LogShape shapes[] = {
      {1 << 20, 40, 60, 50, 0, false},      // odd bytes here and there
      {1 << 20, 0, 0, 0, 0, false},         // a clean log: the marks settle nearly every item
      {2 << 20, 200, 300, 300, 40, false},  // long lines, some longer than the buffers
      {1 << 20, 30, 30, 30, 100, true},     // with one line too long for a text
  };
  std::uint64_t seed = 100;
  const int seeds = smallTestSize() ? 1 : 2;
  for (const LogShape& shape : shapes) {
    for (int i = 0; i < seeds; ++i, ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      const std::string log = randomLog(seed, shape);
      for (std::size_t size : fullOrSmall(kLargeBuffers, kSomeLargeBuffers)) {
        expectSameAsReference(log, size);
      }
    }
  }
}

TEST_P(ScanDifferentialTest, BytesThatStraddleTheEdgeOfTheProgramsBuffer) {
  // Each of these, put so that it begins 0 to 3 bytes before the end of the
  // first 64 KiB buffer, runs over into the second.
  const std::string_view straddlers[] = {"\r\n"sv,
                                         ","sv,
                                         "\""sv,
                                         "\0\0"sv,
                                         "\x1a"sv,
                                         "\n\r"sv,
                                         "\r\0\n"sv,
                                         "at 2400"sv,
                                         "  "sv,
                                         "\t"sv,
                                         "Downloaded file:"sv,
                                         "\r"sv,
                                         "\"\r\n\""sv,
                                         "at 1\0200"sv};
  const std::string call = connectLine("2400", kToday);
  for (std::string_view straddler : straddlers) {
    for (std::size_t before = 0; before <= 3; ++before) {
      SCOPED_TRACE(testing::Message() << '"' << literalBytes(straddler) << "\" " << before
                                      << " bytes before the edge");
      std::string log;
      while (log.size() + 200 < kDefaultBufferSize) log += call + downloadLine("FILL.ZIP");
      const std::string fill = "   Downloaded file: EDGE.ZIP (Z) ";
      log += fill;
      log += std::string(kDefaultBufferSize - before - log.size(), 'w');
      log += straddler;
      log += " 12/23/26 tail of the item\r\n" + downloadLine("NEXT.ZIP") + call +
             downloadLine("LAST.ZIP");
      expectSameAsReference(log, kDefaultBufferSize);
      expectSameAsReference(log, kDefaultBufferSize / 2);
    }
  }
}

TEST_P(ScanDifferentialTest, FailuresPartWayLeaveWhatThePlainScanLeaves) {
  const LogShape shape{200000, 30, 40, 40, 50, false};
  for (std::uint64_t seed = 7; seed <= 9; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string log = randomLog(seed, shape);
    expectSameUnderFaults(log, 4096);
    expectSameUnderFaults(log, 65);
  }
}

// Stretches that end everywhere: on each byte of the hand-made logs (between
// CR and LF, inside a quoted item, a marker, the download phrase, on a
// Ctrl-Z, inside items of 32,767 and 32,768 bytes), each scanned again and
// again from a start taken wrongly.
TEST_P(ScanDifferentialTest, HandMadeLogsScanInStretchesAsThePlainScanDoes) {
  const std::uint64_t tiny[] = {1, 2, 3, 5, 8, 13, 64, 200, 4096, 40000};
  for (const FixtureCase& c : fixtureCases()) {
    SCOPED_TRACE(c.why);
    // Stretches of a few bytes over the long lines are slow: only some.
    const std::span<const std::uint64_t> sizes =
        c.log.size() > 20000 ? std::span<const std::uint64_t>(tiny).subspan(6)
                             : std::span<const std::uint64_t>(tiny);
    expectSplitsAsPlain(c.log, 65, sizes);
    expectSplitsAsPlain(c.log, kLogBufferSize, sizes.subspan(sizes.size() - 3));
  }
}

TEST_P(ScanDifferentialTest, RandomLogsScanInStretchesAsThePlainScanDoes) {
  const std::uint64_t tiny[] = {1, 3, 7, 31, 100, 1000};
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    LogShape shape;
    shape.bytes = 3000;
    shape.quoteEvery = 8;
    shape.nulEvery = 10;
    shape.lfEvery = 10;
    const std::string log = randomLog(seed, shape);
    expectSplitsAsPlain(log, 7, tiny);
    expectSplitsAsPlain(log, 512, tiny);
  }
  const std::uint64_t larger[] = {4099, 65536, 300000};
  const LogShape shapes[] = {
      {1 << 20, 40, 60, 50, 0, false},
      {1 << 20, 0, 0, 0, 0, false},
      {1 << 20, 200, 300, 300, 40, false},
      {1 << 20, 30, 30, 30, 100, true},
  };
  std::uint64_t seed = 300;
  for (const LogShape& shape : shapes) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string log = randomLog(seed++, shape);
    expectSplitsAsPlain(log, 4096, larger);
    expectSplitsAsPlain(log, kLogBufferSize, larger);
  }
}

// With no room for what stretches scanned ahead hold, the threads wait for
// the run's thread after nearly every stretch: the waits and wake-ups of a
// log whose calls are mostly today's, on every thread count.
TEST_P(ScanDifferentialTest, ScansInStretchesHeldBackForWantOfRoomEndAsThePlainScanDoes) {
  const std::string log = randomLog(21, LogShape{1 << 20, 0, 0, 0, 0, false});
  const ScanOutcome plain = runSplit(log, 4096, std::nullopt);
  ASSERT_GT(plain.todayCount + plain.shown.size(), 0u);
  for (const std::size_t held : {std::size_t{0}, std::size_t{2048}}) {
    for (const std::uint64_t chunkSize : {4099, 65536}) {
      for (std::size_t threads = 2; threads <= 8; ++threads) {
        SCOPED_TRACE(std::to_string(held) + " bytes held per thread, stretches of " +
                     std::to_string(chunkSize) + " bytes on " + std::to_string(threads) +
                     " threads");
        ScanSplit tight = split(threads, chunkSize);
        tight.heldPerThread = held;
        expectSameOutcome(runSplit(log, 4096, tight), plain);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

// A read of the log that fails at any place: the same one message, counts
// shown and download list as the plain scan leaves, on every thread count.
TEST_P(ScanDifferentialTest, AFailedReadInAnyStretchEndsAsThePlainScanEnds) {
  const LogShape shape{300000, 30, 40, 40, 50, false};
  const std::string log = randomLog(11, shape);
  for (std::uint64_t failAt = 0; failAt < log.size(); failAt += 7919) {
    SCOPED_TRACE("the read of byte " + std::to_string(failAt) + " fails");
    const ScanOutcome plain = runSplit(log, 4096, std::nullopt, failAt);
    ASSERT_TRUE(plain.failure.has_value());
    for (std::size_t threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      expectSameOutcome(runSplit(log, 4096, split(threads, 10000), failAt, threads == 3), plain);
    }
  }
}

}  // namespace
}  // namespace qtally
