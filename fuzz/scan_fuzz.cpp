// Scans arbitrary callers-log bytes for today's downloads, with file-name
// extraction into the download list, on a file system in memory. Today is
// fixed at 23 December 2026 (todayKey 12/23/26), the date the seed logs use.
//
// What must hold for every log:
//   - the marked scan (scan) and the plain one (scanItemByItem) show the same
//     counts and leave the same todayCount, callDate and download list, or
//     fail alike; and so does the scan in stretches on several threads, the
//     stretch size and number of threads taken from the log's first and last
//     bytes (which stay in the log);
//   - both come to what the plain reference scan of the tests
//     (tests/support/reference_scan.h) comes to: the same failure, counts
//     shown, todayCount, callDate and download list, byte for byte (when the
//     reference is there to build with);
//   - the scan fails only on an item too long for a text;
//   - todayCount and every count shown are whole numbers, todayCount is never
//     negative and never above the number of counts shown, each shown count
//     is at least 1;
//   - the download list file1.dat, when present, is a series of records of
//     one quoted item each, "NAME" CR LF, with no double quote, byte 0 or
//     byte 26 in a name; it holds at most one record per count shown, and it
//     reads back through the record reader as the same names.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/civil_date.h"
#include "base/failure.h"
#include "base/text.h"
#include "files/file_table.h"
#include "files/memory_file_system.h"
#include "fuzz_check.h"
#include "records/record_reader.h"
#include "records/work_files.h"
#include "scan/call_date.h"
#include "scan/log_scanner.h"
#ifdef QTALLY_FUZZ_REFERENCE_SCAN
#include "support/reference_scan.h"
#endif

namespace qtally::fuzz {
namespace {

constexpr char kLogPath[] = "CALLERS.LOG";
constexpr CivilDate kToday{2026, 12, 23};

bool isWhole(Count c) { return std::isfinite(c) && std::floor(c) == c; }

// The names of the download list, checking its record form on the way.
std::vector<std::string> parseDownloadList(std::string_view bytes) {
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < bytes.size()) {
    check(bytes[i] == '"', "a download-list record starts with a double quote");
    const std::size_t close = bytes.find('"', i + 1);
    check(close != std::string_view::npos, "a download-list record has a closing quote");
    const std::string_view name = bytes.substr(i + 1, close - i - 1);
    check(!holdsNulOrCtrlZ(name), "a listed name holds no byte 0 or 26");
    check(bytes.substr(close + 1, 2) == "\r\n",
          "a download-list record is one quoted item and CR LF");
    names.emplace_back(name);
    i = close + 3;
  }
  return names;
}

// The same names as the record reader reads them back.
void checkReadsBack(MemoryFileSystem& fs, const std::vector<std::string>& names) {
  FileTable files(fs);
  RecordReader reader(files, kDownloadList);
  for (const std::string& name : names) {
    check(!reader.atEnd(), "the download list reads back record by record");
    check(reader.readItem() == name, "a listed name reads back as it was written");
  }
  check(reader.atEnd(), "the download list holds nothing after its records");
  reader.close();
}

// What one scan left: the counts shown, todayCount, callDate and the
// download list, or the failure that ended it.
struct ScanResult {
  std::vector<Count> shown;
  Count todayCount = 0;
  std::string callDate;
  std::optional<std::string> downloadList;
  std::optional<std::string> failure;
  bool leftOpen = false;

  bool operator==(const ScanResult&) const = default;
};

enum class Way { kMarked, kItemByItem, kStretches };

// The split of a scan in stretches: 2 to 8 threads, stretches of 1 byte to
// the whole log.
ScanSplit splitFor(const std::string& log) {
  if (log.empty()) return ScanSplit{2, 0, 1};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(log[i]); };
  const std::size_t threads = 2 + byte(log.size() - 1) % 7;
  const std::uint64_t chunk = 1 + (byte(0) | std::uint64_t{byte(log.size() / 2)} << 8) % log.size();
  return ScanSplit{threads, 0, chunk};
}

ScanResult scanLog(const std::string& log, std::string_view todayKey, Way way,
                   MemoryFileSystem& fs) {
  fs.addFile(kLogPath, log);
  FileTable files(fs);
  ScanResult result;
  LogScanner scanner(
      files, [&result](Count c) { result.shown.push_back(c); }, kLogBufferSize,
      way == Way::kStretches ? splitFor(log) : ScanSplit{});
  try {
    if (way != Way::kItemByItem) {
      scanner.scan(kLogPath, todayKey);
    } else {
      scanner.scanItemByItem(kLogPath, todayKey);
    }
  } catch (const Failure& f) {
    result.failure = f.message();
  }
  result.leftOpen = files.anyOpen();
  result.todayCount = scanner.todayCount();
  result.callDate = scanner.callDate();
  result.downloadList = fs.contents(kDownloadList);
  return result;
}

void runOne(const std::uint8_t* data, std::size_t size) {
  const std::string log(reinterpret_cast<const char*>(data), size);
  const std::string todayKey = todayKeyFor(kToday);

  MemoryFileSystem fs;
  const ScanResult result = scanLog(log, todayKey, Way::kMarked, fs);
  {
    MemoryFileSystem plainFs;
    check(result == scanLog(log, todayKey, Way::kItemByItem, plainFs),
          "the marked scan leaves what the item-by-item scan leaves");
  }
  {
    MemoryFileSystem splitFs;
    check(result == scanLog(log, todayKey, Way::kStretches, splitFs),
          "the scan in stretches on several threads leaves what the scan on one leaves");
  }
#ifdef QTALLY_FUZZ_REFERENCE_SCAN
  // The plain reference reading, one byte at a time and nothing shared with
  // the program's reader, scanner or extractor, comes to the same.
  const ReferenceScan reference = referenceScan(log, todayKey);
  check(reference.failed == result.failure.has_value(),
        "the scan fails where the reference scan does");
  check(reference.todayCount == result.todayCount, "todayCount is the reference's");
  check(reference.shown == result.shown, "the counts shown are the reference's");
  check(reference.callDate == result.callDate, "callDate is the reference's");
  check(reference.downloadListExists == result.downloadList.has_value() &&
            (!result.downloadList || reference.downloadList == *result.downloadList),
        "the download list is the reference's, byte for byte");
#endif
  if (result.failure) {
    check(size > kMaxTextLength, "the scan fails only on an item too long for a text");
  }
  check(!result.leftOpen, "the scan leaves no file open");
  if (result.failure) return;

  check(isWhole(result.todayCount), "todayCount is a whole number");
  check(result.todayCount >= 0, "todayCount is never negative");
  check(result.todayCount <= static_cast<Count>(result.shown.size()),
        "todayCount is never above the counts shown");
  for (Count c : result.shown) {
    check(isWhole(c) && c >= 1, "each count shown is a whole number of at least 1");
  }

  if (result.downloadList) {
    const std::vector<std::string> names = parseDownloadList(*result.downloadList);
    check(!names.empty(), "a download list exists only with a record in it");
    check(names.size() <= result.shown.size(), "each listed name follows a count shown");
    checkReadsBack(fs, names);
  }
}

}  // namespace
}  // namespace qtally::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qtally::fuzz::runOne(data, size);
  return 0;
}
