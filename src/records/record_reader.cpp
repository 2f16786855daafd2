#include "records/record_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <utility>

#include "base/byte_words.h"
#include "base/bytes.h"
#include "base/failure.h"
#include "base/text.h"
#include "files/file_table.h"

namespace qtally {
namespace {

bool isNumberFiller(unsigned char c) { return c == kTab || c == kLf || c == kCr; }

// Converts a number item: leading spaces, tabs and LFs skipped, an optional
// sign, digits with at most one point, an optional exponent (E or D, either
// case, with an optional sign). Tab, LF and CR between these are ignored; the
// first byte that cannot continue the number ends it.
Count convertNumber(std::string_view item) {
  std::size_t i = 0;
  while (i < item.size() && (item[i] == ' ' || item[i] == '\t' || item[i] == '\n')) ++i;
  auto skipFiller = [&] {
    while (i < item.size() && isNumberFiller(static_cast<unsigned char>(item[i]))) ++i;
  };
  std::string text;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) {
    if (item[i] == '-') text += '-';
    ++i;
  }
  bool anyDigit = false;
  bool point = false;
  std::string digits;
  for (;; ++i) {
    skipFiller();
    if (i >= item.size()) break;
    unsigned char c = static_cast<unsigned char>(item[i]);
    if (isDigit(c)) {
      digits += static_cast<char>(c);
      anyDigit = true;
    } else if (c == '.' && !point) {
      digits += '.';
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return 0;
  text += digits;
  if (i < item.size()) {
    unsigned char c = static_cast<unsigned char>(item[i]);
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++i;
      skipFiller();
      std::string exponent = "e";
      if (i < item.size() && (item[i] == '+' || item[i] == '-')) {
        exponent += item[i];
        ++i;
      }
      bool expDigit = false;
      for (;; ++i) {
        skipFiller();
        if (i >= item.size() || !isDigit(static_cast<unsigned char>(item[i]))) break;
        exponent += item[i];
        expDigit = true;
      }
      if (expDigit) text += exponent;
    }
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Beyond single precision: never in the program's own files. Saturate.
    bool negative = text[0] == '-';
    bool tiny = text.find("e-") != std::string::npos;
    if (tiny) return negative ? -0.0f : 0.0f;
    return negative ? -std::numeric_limits<Count>::max() : std::numeric_limits<Count>::max();
  }
  if (value > std::numeric_limits<Count>::max()) return std::numeric_limits<Count>::max();
  if (value < -std::numeric_limits<Count>::max()) return -std::numeric_limits<Count>::max();
  return static_cast<Count>(value);
}

// The buffer begins on a cache line: the system copies a read into whole
// lines (on the machine measured, a fifth faster than into a buffer 16
// bytes off), and a scan's 64-byte loads each take one line.
constexpr std::size_t kBufferAlignment = 64;

// Where the buffer begins in `storage`: kFrontRoom bytes or more in.
char* bufferIn(std::vector<char>& storage) {
  const auto room = reinterpret_cast<std::uintptr_t>(storage.data()) + RecordReader::kFrontRoom;
  const std::size_t gap = (kBufferAlignment - room % kBufferAlignment) % kBufferAlignment;
  return storage.data() + RecordReader::kFrontRoom + gap;
}

}  // namespace

RecordReader::RecordReader(FileTable& files, std::string path, std::size_t bufferSize)
    : files_(files),
      path_(std::move(path)),
      bufferSize_(bufferSize == 0 ? 1 : bufferSize),
      storage_(kFrontRoom + kBufferAlignment + bufferSize_ + kBackRoom),
      buffer_(bufferIn(storage_)) {
  if (int error = files_.fileSystem().open(path_, OpenMode::kRead, &file_)) {
    file_.reset();
    failWithError("cannot open " + files_.describe(path_), error);
  }
  files_.markOpen(path_);
  source_ = file_.get();
}

RecordReader::RecordReader(FileTable& files, std::string path, std::string description,
                           File& source, std::uint64_t offset, std::size_t bufferSize)
    : files_(files),
      path_(std::move(path)),
      source_(&source),
      byPosition_(true),
      description_(std::move(description)),
      bufferSize_(bufferSize == 0 ? 1 : bufferSize),
      storage_(kFrontRoom + kBufferAlignment + bufferSize_ + kBackRoom),
      buffer_(bufferIn(storage_)) {
  const std::uint64_t into = offset % bufferSize_;
  consumed_ = offset - into;
  if (into == 0) return;
  refill();
  pos_ = static_cast<std::size_t>(std::min<std::uint64_t>(into, limit_));
}

RecordReader::~RecordReader() {
  if (!file_) return;
  int error = file_->close();
  file_.reset();
  files_.markClosed(path_);
  if (error) files_.noteCloseFailure({"cannot close " + files_.describe(path_), errorText(error)});
}

void RecordReader::close() {
  int error = file_->close();
  file_.reset();
  files_.markClosed(path_);
  if (error) failWithError("cannot close " + files_.describe(path_), error);
}

bool RecordReader::refill() {
  consumed_ += limit_;
  pos_ = 0;
  limit_ = 0;
  ++fills_;
  if (readWatcher_ != nullptr) readWatcher_->beforeRead();
  IoResult r = byPosition_ ? source_->readAt(consumed_, buffer_, bufferSize_)
                           : source_->read(buffer_, bufferSize_);
  if (r.error) failWithError("cannot read " + describe(), r.error);
  limit_ = r.bytes;
  return limit_ > 0;
}

int RecordReader::fetch() {
  while (!endOfData_) {
    if (pos_ == limit_ && !refill()) {
      endOfData_ = true;
      break;
    }
    unsigned char c = static_cast<unsigned char>(buffer_[pos_++]);
    if (c == kNul) continue;
    if (c == kCtrlZ) {
      ctrlZAt_ = consumed_ + pos_ - 1;
      endOfData_ = true;
      break;
    }
    return c;
  }
  return kEnd;
}

int RecordReader::peek() {
  int c = fetch();
  if (c != kEnd) unfetch();
  return c;
}

// The byte that fetch returned last is still in the buffer, just before pos_:
// a refill happens only before a byte is taken, never after.
void RecordReader::unfetch() { --pos_; }

void RecordReader::finishLineEnd() {
  const int next = fetch();
  if (next != kLf && next != kEnd) unfetch();
}

void RecordReader::append(std::string& text, unsigned char byte) {
  if (text.size() >= kMaxTextLength) failTooLong("item");
  text += static_cast<char>(byte);
}

void RecordReader::appendRun(std::string& text, std::size_t from, std::size_t to) {
  const std::size_t room = kMaxTextLength - text.size();
  if (to - from > room) {
    // Where the byte by byte reading stops: just past the first byte that
    // does not fit.
    pos_ = from + room + 1;
    failTooLong("item");
  }
  text.append(buffer_ + from, to - from);
}

RecordReader::AfterCtrlZ RecordReader::readAfterCtrlZ() {
  AfterCtrlZ after;
  std::uint64_t size = 0;
  if (int error = file_->size(&size)) failWithError("cannot read " + describe(), error);
  if (size > ctrlZAt_) after.bytes = size - ctrlZAt_ - 1;
  // The data ended at the Ctrl-Z, so nothing was read past the buffer that
  // holds it; its bytes after the Ctrl-Z are looked at first.
  std::size_t at = static_cast<std::size_t>(ctrlZAt_ - consumed_) + 1;
  for (;;) {
    for (; at < limit_; ++at) {
      const auto b = static_cast<unsigned char>(buffer_[at]);
      if (b != kCtrlZ && b != kCr && b != kLf) {
        after.data = true;
        return after;
      }
    }
    // Read on as refill does, but with no watcher to tell: this is no data.
    consumed_ += limit_;
    pos_ = 0;
    limit_ = 0;
    const IoResult r = file_->read(buffer_, bufferSize_);
    if (r.error) failWithError("cannot read " + describe(), r.error);
    if (r.bytes == 0) return after;
    limit_ = r.bytes;
    at = 0;
  }
}

std::string RecordReader::describe() const {
  return byPosition_ ? description_ : files_.describe(path_);
}

std::uint64_t RecordReader::offsetOf(std::string_view item) const {
  const auto at = reinterpret_cast<std::uintptr_t>(item.data());
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer_);
  if (at >= begin && at < begin + limit_) return consumed_ + (at - begin);
  return itemStart_;
}

void RecordReader::failTooLong(const char* what) {
  tooLongAt_ = itemStart_;
  std::string where = std::to_string(consumed_ + pos_);
  fail("cannot read " + describe(), std::string("an ") + what + " longer than " +
                                        std::to_string(kMaxTextLength) + " bytes ends near byte " +
                                        where);
}

void RecordReader::failNoData(const char* what) {
  fail("cannot read " + describe(), std::string("no data left where ") + what + " was expected");
}

bool RecordReader::atEnd() {
  if (endFlag_) return true;
  if (peek() == kEnd) endFlag_ = true;
  return endFlag_;
}

std::string RecordReader::readItem() {
  std::string item;
  readItemInto(item);
  return item;
}

void RecordReader::readItemInto(std::string& item) {
  if (!readItemUnlessBlank(item)) failNoData("an item");
}

namespace {

// The first byte of [p, end) that is one of `stops` (a table of 256 flags),
// or end.
const char* findStop(const char* p, const char* end, const bool* stops) {
  while (p != end && !stops[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

struct StopTable {
  bool flags[256] = {};
  constexpr StopTable(std::initializer_list<unsigned char> bytes) {
    for (unsigned char b : bytes) flags[b] = true;
  }
};

// Bytes that end a run of plain item bytes: in an unquoted item, and in a
// quoted one.
constexpr StopTable kUnquotedStops = {kComma, kCr, kLf, kNul, kCtrlZ};
constexpr StopTable kQuotedStops = {kQuote, kNul, kCtrlZ};

// findStop with kQuotedStops, eight bytes at a time: a download list holds
// a quoted name on every line.
const char* findQuotedStop(const char* p, const char* end) {
  using namespace byte_words;
  constexpr std::uint64_t kQuotes = spread(kQuote);
  constexpr std::uint64_t kCtrlZs = spread(kCtrlZ);
  for (; end - p >= 8; p += 8) {
    const std::uint64_t word = load(reinterpret_cast<const unsigned char*>(p));
    const std::uint64_t stops =
        zeroBytes(word ^ kQuotes) | zeroBytes(word) | zeroBytes(word ^ kCtrlZs);
    if (stops != 0) return p + std::countr_zero(stops) / 8;
  }
  return findStop(p, end, kQuotedStops.flags);
}

}  // namespace

bool RecordReader::readItemUnlessBlank(std::string& item) {
  if (readWholeQuotedLine(item)) return true;
  int c;
  do c = fetch();
  while (c == kSpace);
  item.clear();
  if (c == kEnd) return false;
  itemStart_ = consumed_ + pos_ - 1;
  if (c == kQuote) {
    // Up to the next double quote, whatever lies between; NULs dropped.
    for (;;) {
      if (pos_ == limit_ && (endOfData_ || !refill())) {
        endOfData_ = true;
        openQuoteAt_ = itemStart_;
        return true;
      }
      const char* stop = findStop(buffer_ + pos_, buffer_ + limit_, kQuotedStops.flags);
      const std::size_t at = static_cast<std::size_t>(stop - buffer_);
      appendRun(item, pos_, at);
      pos_ = at;
      if (at == limit_) continue;
      const unsigned char b = static_cast<unsigned char>(buffer_[pos_++]);
      if (b == kNul) continue;
      if (b == kCtrlZ) {
        ctrlZAt_ = consumed_ + pos_ - 1;
        openQuoteAt_ = itemStart_;
        endOfData_ = true;
        return true;
      }
      break;  // the closing quote
    }
    // After the closing quote: spaces, then one comma or one line end.
    do c = fetch();
    while (c == kSpace);
    if (c == kCr) {
      finishLineEnd();
    } else if (c != kComma && c != kEnd) {
      unfetch();
    }
    return true;
  }
  // Unquoted: from the byte just fetched up to a comma or a CR. LFs are
  // dropped, and so is a CR right after them (NULs between count for
  // nothing); every other byte is kept, runs of them at a time.
  unfetch();
  bool afterLf = false;
  for (;;) {
    if (pos_ == limit_ && (endOfData_ || !refill())) {
      endOfData_ = true;
      break;
    }
    const char* stop = findStop(buffer_ + pos_, buffer_ + limit_, kUnquotedStops.flags);
    const std::size_t at = static_cast<std::size_t>(stop - buffer_);
    if (at != pos_) {
      appendRun(item, pos_, at);
      afterLf = false;
      pos_ = at;
    }
    if (at == limit_) continue;
    const unsigned char b = static_cast<unsigned char>(buffer_[pos_++]);
    if (b == kNul) continue;
    if (b == kLf) {
      // (Right after a CR that was dropped, it ends a CR LF line.)
      if (consumed_ + pos_ - 1 != afterDroppedCr_) ++strayLineFeeds_;
      afterLf = true;
      continue;
    }
    if (b == kCtrlZ) {
      ctrlZAt_ = consumed_ + pos_ - 1;
      endOfData_ = true;
      break;
    }
    if (b == kComma) break;
    // A CR.
    if (afterLf) {
      afterLf = false;
      afterDroppedCr_ = consumed_ + pos_;
      continue;
    }
    finishLineEnd();
    break;
  }
  std::size_t first = 0;
  while (first < item.size() && (item[first] == ' ' || item[first] == '\t')) ++first;
  std::size_t last = item.size();
  while (last > first && item[last - 1] == ' ') --last;
  item.erase(last);
  item.erase(0, first);
  return true;
}

// The record of one quoted text that the work files hold, "NAME" and a
// line end, lying whole in the buffer: taken at once, as the byte rules
// below would take it.
bool RecordReader::readWholeQuotedLine(std::string& item) {
  std::string_view whole;
  if (!takeWholeQuotedLine(whole)) return false;
  item.assign(whole);
  return true;
}

bool RecordReader::takeWholeQuotedLine(std::string_view& item) {
  // After a Ctrl-Z the bytes still in the buffer are not data.
  if (endOfData_ || pos_ >= limit_ || static_cast<unsigned char>(buffer_[pos_]) != kQuote) {
    return false;
  }
  const char* const first = buffer_ + pos_ + 1;
  const char* const end = buffer_ + limit_;
  const char* const close = findQuotedStop(first, end);
  const auto size = static_cast<std::size_t>(close - first);
  if (end - close < 3 || static_cast<unsigned char>(close[0]) != kQuote ||
      static_cast<unsigned char>(close[1]) != kCr || static_cast<unsigned char>(close[2]) != kLf ||
      size > kMaxTextLength) {
    return false;
  }
  itemStart_ = consumed_ + pos_;
  item = std::string_view(first, size);
  pos_ += size + 4;
  return true;
}

Count RecordReader::readNumber() {
  int c;
  do c = fetch();
  while (c == kSpace);
  if (c == kEnd) failNoData("a number");
  std::string item;
  bool afterLf = false;
  for (; c != kEnd && c != kComma; c = fetch()) {
    if (c == kSpace) {
      // A space ends a number item; what follows is taken as after a
      // quoted item: spaces, then one comma or one line end.
      do c = fetch();
      while (c == kSpace);
      if (c == kCr) {
        int next = fetch();
        if (next != kLf && next != kEnd) unfetch();
      } else if (c != kComma && c != kEnd) {
        unfetch();
      }
      break;
    }
    if (c == kCr) {
      if (afterLf) {
        afterLf = false;
        continue;
      }
      int next = fetch();
      if (next != kLf && next != kEnd) unfetch();
      break;
    }
    afterLf = c == kLf;
    append(item, static_cast<unsigned char>(c));
  }
  return convertNumber(item);
}

std::string RecordReader::readLine() {
  int c = fetch();
  if (c == kEnd) failNoData("a line");
  std::string line;
  bool afterLf = false;
  for (; c != kEnd; c = fetch()) {
    if (c == kCr && !afterLf) {
      int next = fetch();
      if (next != kLf && next != kEnd) unfetch();
      break;
    }
    afterLf = c == kLf;
    if (line.size() >= kMaxTextLength) failTooLong("line");
    line += static_cast<char>(c);
  }
  return line;
}

}  // namespace qtally
