// Drives RecordReader over arbitrary file bytes with reads that the leading
// input bytes choose.
//
// Input layout: byte 0 holds the mode (bit 7), the number of copies of the
// body that make the file (bits 3 to 6, plus one: long items, past a text's
// limit and across the 64 KiB buffer, from short inputs; buffers below 16
// bytes take one) and the read buffer size (bits 0 to 2, of kBufferSizes:
// the small ones put every byte rule across a refill). The rest depends on
// the mode.
//
// Operations mode: byte 1 gives the number k of operation bytes (1 to 16),
// then come k operation bytes, then the body. The operations are applied in
// turn, over and over, until a read fails. A Failure is an expected outcome;
// what must hold for every input:
//   - no item, field or line holds a byte 0 or 26;
//   - a number read is finite;
//   - every read that returns consumes at least one byte of data, so the
//     successful reads never outnumber the data bytes (those before the first
//     byte 26, NUL bytes left out);
//   - once the end test answers true it stays true and every read fails;
//   - right after the end test answers false, a line read succeeds;
//   - a Failure names the file;
//   - the reader terminates: with any read among the operations, a read
//     fails before the operations have cycled once per data byte.
//
// Scan mode: byte 1 gives the number p of prefix operations (bits 0 and 1)
// and which phrases the sink wants after each item (bits 2 to 7: all, or all
// but one, see wantedAfter); bytes 2 and 3 pick phrases of kPhrases (bit i:
// phrase i, only the first kFewPhrases picked unless bit 15 is set; none
// picks the download phrase); then come p operation bytes, then the body.
// Two readers of the same file take the prefix operations; then one runs
// ItemScanner::scan and the other the plain loop it stands for (readItemUnlessBlank
// until the end, each item handed over when it holds a wanted phrase). Both
// must hand over the same items with the same phrase bits (the unwanted
// phrases an item holds included), fail
// alike, and leave their readers at the same point (the same answers to an
// end test and a line read afterwards).

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/fixed_text.h"
#include "base/text.h"
#include "files/file_table.h"
#include "files/memory_file_system.h"
#include "fuzz_check.h"
#include "itemscan/item_scanner.h"
#include "records/record_reader.h"

namespace qtally::fuzz {
namespace {

constexpr char kPath[] = "IN.DAT";
constexpr std::array<std::size_t, 8> kBufferSizes = {1, 2, 3, 5, 16, 64, 4096, kDefaultBufferSize};
constexpr std::size_t kMaxOperations = 16;
constexpr std::uint8_t kScanModeBit = 0x80;
constexpr std::size_t kFewCopiesBelow = 16;

// The phrases of scan mode: the log scan's own, short and long ones (the
// phrase test tables 8 bytes and reaches 16), and bytes above 127. Each is a
// phrase that an item can hold whole: none holds a comma, CR, LF, double
// quote, NUL or byte 26, or begins or ends with a space or tab, since the
// item rules end an item at those bytes, drop them or trim them away.
constexpr std::array<std::string_view, 15> kPhrases = {"Downloaded file:",
                                                       "at 1200",
                                                       "at 2400",
                                                       "at 12000",
                                                       "at 14400",
                                                       "at 57600",
                                                       ":",
                                                       "a",
                                                       "aa",
                                                       "a a",
                                                       "x\ty",
                                                       "0",
                                                       "\xE4\xE4",
                                                       "Downloaded file: FOO",
                                                       "at"};
// Without the last bit of the phrase mask, at most this many phrases are
// taken, so that their first bytes are few enough for the marked scan.
constexpr std::size_t kFewPhrases = 4;

enum class Operation { kItem, kField, kNumber, kLine, kAtEnd };
constexpr int kOperationKinds = 5;

std::size_t dataBytes(std::string_view file) {
  std::size_t n = 0;
  for (char c : file) {
    if (c == '\x1a') break;
    if (c != '\0') ++n;
  }
  return n;
}

void checkText(std::string_view text) {
  check(!holdsNulOrCtrlZ(text), "a read hands out no byte 0 or 26");
}

// Reads an item into a field of the width that `selector` picks, as the
// program fills its fields.
void readField(RecordReader& reader, unsigned selector) {
  switch (selector % 4) {
    case 0: {
      FixedText<1> f;
      f.assign(reader.readItem());
      checkText(f.view());
      break;
    }
    case 1: {
      FixedText<3> f;
      f.assign(reader.readItem());
      checkText(f.view());
      break;
    }
    case 2: {
      FixedText<12> f;
      f.assign(reader.readItem());
      checkText(f.view());
      break;
    }
    default: {
      FixedText<18> f;
      f.assign(reader.readItem());
      checkText(f.view());
      break;
    }
  }
}

// The file: `copies` copies of the body.
std::string fileOf(const std::uint8_t* body, std::size_t size, std::size_t copies) {
  std::string file;
  file.reserve(size * copies);
  for (std::size_t i = 0; i < copies; ++i) file.append(reinterpret_cast<const char*>(body), size);
  return file;
}

void runOperations(const std::uint8_t* data, std::size_t size, std::size_t bufferSize,
                   std::size_t copies) {
  if (size < 2) return;
  const std::size_t k = data[1] % kMaxOperations + 1;
  if (size < 2 + k) return;
  const std::uint8_t* operations = data + 2;
  const std::string file = fileOf(data + 2 + k, size - 2 - k, copies);
  const std::size_t available = dataBytes(file);
  // A longer line or item may fail for its length, a case the target keeps
  // out of the end-test property.
  const bool fitsInText = available < kMaxTextLength;

  bool anyRead = false;
  for (std::size_t i = 0; i < k; ++i) {
    if (static_cast<Operation>(operations[i] % kOperationKinds) != Operation::kAtEnd) {
      anyRead = true;
    }
  }

  MemoryFileSystem fs;
  fs.addFile(kPath, file);
  FileTable files(fs);
  RecordReader reader(files, kPath, bufferSize);

  std::size_t reads = 0;
  bool endSeen = false;       // the end test has answered true
  bool justNotAtEnd = false;  // the last operation was an end test answering false
  // With no read among the operations one round of end tests tells all.
  const std::size_t maxSteps = anyRead ? k * (available + 2) : k;
  std::size_t step = 0;
  try {
    for (; step < maxSteps; ++step) {
      const std::uint8_t byte = operations[step % k];
      const auto operation = static_cast<Operation>(byte % kOperationKinds);
      if (operation == Operation::kAtEnd) {
        const bool end = reader.atEnd();
        check(!endSeen || end, "the end test stays true once true");
        check(reader.atEnd() == end, "the end test consumes nothing");
        endSeen = end;
        justNotAtEnd = !end;
        continue;
      }
      const bool lineMustSucceed = justNotAtEnd && fitsInText;
      justNotAtEnd = false;
      if (operation == Operation::kLine) {
        try {
          checkText(reader.readLine());
        } catch (const Failure&) {
          check(!lineMustSucceed, "a line read succeeds when the end test said data is left");
          throw;
        }
      } else if (operation == Operation::kItem) {
        checkText(reader.readItem());
      } else if (operation == Operation::kField) {
        readField(reader, byte / kOperationKinds);
      } else {
        check(std::isfinite(reader.readNumber()), "a number read is finite");
      }
      check(!endSeen, "a read after the end test answered true fails");
      ++reads;
      check(reads <= available, "every read that returns consumes a data byte");
    }
  } catch (const Failure& f) {
    check(std::string_view(f.what).find(kPath) != std::string_view::npos,
          "a failure names the file");
    return;
  }
  check(!anyRead, "the reads end in a failure once the data is used up");
}

// One handed-over item: its bytes and its phrase bits.
using TakenItem = std::pair<std::string, std::uint32_t>;

// Which phrases a sink wants after its n-th item: all of them, or all but
// one, as `schedule` (6 bits) says; the first item is number 0.
std::uint32_t wantedAfter(std::size_t n, unsigned schedule, std::size_t phraseCount) {
  const std::uint32_t all =
      phraseCount >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << phraseCount) - 1;
  if ((schedule >> (n % 6) & 1) == 0) return all;
  return all & ~(std::uint32_t{1} << ((schedule + n) % phraseCount));
}

class CollectingSink : public ItemSink {
 public:
  CollectingSink(unsigned schedule, std::size_t phraseCount)
      : schedule_(schedule), phraseCount_(phraseCount) {}

  std::uint32_t onItem(std::string_view item, std::uint32_t found) override {
    checkText(item);
    items.emplace_back(item, found);
    check((found & wanted_) != 0, "the scan hands over only items that hold a wanted phrase");
    wanted_ = wantedAfter(items.size() - 1, schedule_, phraseCount_);
    return wanted_;
  }
  std::vector<TakenItem> items;

 private:
  unsigned schedule_;
  std::size_t phraseCount_;
  std::uint32_t wanted_ = ~std::uint32_t{0};
};

// What a reader did: the items handed over and the failure that ended it.
struct Outcome {
  std::vector<TakenItem> items;
  std::optional<Failure> failure;
  bool operator==(const Outcome& other) const {
    if (items != other.items || failure.has_value() != other.failure.has_value()) return false;
    return !failure ||
           (failure->what == other.failure->what && failure->reason == other.failure->reason);
  }
};

// Applies one prefix operation; its result, for comparing two readers.
std::string applyPrefix(RecordReader& reader, std::uint8_t byte) {
  switch (static_cast<Operation>(byte % kOperationKinds)) {
    case Operation::kItem:
    case Operation::kField:
      return reader.readItem();
    case Operation::kNumber:
      return std::to_string(reader.readNumber());
    case Operation::kLine:
      return reader.readLine();
    case Operation::kAtEnd:
      return reader.atEnd() ? "end" : "data";
  }
  return {};
}

// The answers of a reader after a scan: an end test, then a line read.
std::string afterScan(RecordReader& reader) {
  std::string state = reader.atEnd() ? "end" : "data";
  try {
    state += "|" + reader.readLine();
  } catch (const Failure& f) {
    state += "|failure " + f.what + ": " + f.reason;
  }
  return state;
}

void runScan(const std::uint8_t* data, std::size_t size, std::size_t bufferSize,
             std::size_t copies) {
  if (size < 4) return;
  const std::size_t p = data[1] % 4;
  const unsigned schedule = data[1] >> 2;
  if (size < 4 + p) return;
  std::vector<std::string_view> phrases;
  const unsigned mask = static_cast<unsigned>(data[2]) << 8 | data[3];
  const std::size_t most = mask >> 15 ? kPhrases.size() : kFewPhrases;
  for (std::size_t i = 0; i < kPhrases.size() && phrases.size() < most; ++i) {
    if (mask >> i & 1) phrases.push_back(kPhrases[i]);
  }
  if (phrases.empty()) phrases.push_back(kPhrases[0]);
  const std::uint8_t* prefix = data + 4;
  const std::string file = fileOf(data + 4 + p, size - 4 - p, copies);

  MemoryFileSystem fs;
  fs.addFile(kPath, file);
  FileTable files(fs);
  RecordReader fast(files, kPath, bufferSize);
  RecordReader plain(files, kPath, bufferSize);
  for (std::size_t i = 0; i < p; ++i) {
    std::optional<std::string> a, b;
    try {
      a = applyPrefix(fast, prefix[i]);
    } catch (const Failure&) {
    }
    try {
      b = applyPrefix(plain, prefix[i]);
    } catch (const Failure&) {
    }
    check(a == b, "two readers of one file read alike");
    if (!a) return;
  }

  Outcome scanned;
  CollectingSink sink(schedule, phrases.size());
  try {
    ItemScanner(fast, phrases).scan(sink);
  } catch (Failure& f) {
    scanned.failure = std::move(f);
  }
  scanned.items = std::move(sink.items);

  Outcome looped;
  try {
    std::string item;
    std::uint32_t wanted = ~std::uint32_t{0};
    while (!plain.atEnd() && plain.readItemUnlessBlank(item)) {
      checkText(item);
      std::uint32_t found = 0;
      for (std::size_t i = 0; i < phrases.size(); ++i) {
        if (item.find(phrases[i]) != std::string::npos) found |= std::uint32_t{1} << i;
      }
      if ((found & wanted) != 0) {
        // Phrases not wanted are not told.
        looped.items.emplace_back(item, found & wanted);
        wanted = wantedAfter(looped.items.size() - 1, schedule, phrases.size());
      }
    }
  } catch (Failure& f) {
    looped.failure = std::move(f);
  }

  check(scanned == looped, "the scan hands over the items of the plain loop and fails alike");
  if (!scanned.failure) {
    check(afterScan(fast) == afterScan(plain), "the scan leaves the reader where the loop does");
  }
}

void runOne(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const std::size_t bufferSize = kBufferSizes[data[0] % kBufferSizes.size()];
  // A buffer of a few bytes reads a long file slowly, a read call per byte
  // or two: those take the body once.
  const std::size_t copies = bufferSize < kFewCopiesBelow ? 1 : (data[0] >> 3 & 0x0F) + 1;
  if (data[0] & kScanModeBit) {
    runScan(data, size, bufferSize, copies);
  } else {
    runOperations(data, size, bufferSize, copies);
  }
}

}  // namespace
}  // namespace qtally::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qtally::fuzz::runOne(data, size);
  return 0;
}
