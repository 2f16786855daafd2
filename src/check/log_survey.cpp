#include "check/log_survey.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <numeric>

#include "base/bytes.h"
#include "base/failure.h"
#include "files/file_system.h"
#include "scan/call_date.h"

namespace qtally {
namespace {

// A line longer than this is looked at by its first bytes only.
constexpr std::size_t kLookedAtBytes = 64 * 1024;
constexpr std::size_t kShortestSpeed = 3;

constexpr std::string_view kConnected = "Connected";
constexpr std::string_view kAt = "at ";

// Whether a run of speed digits is one that a connection marker names: the
// scan finds a marker's text anywhere, so "at 24001" holds "at 2400".
// Nearly every dated line asks: the speeds are compared as numbers.
struct MarkerSpeed {
  std::size_t digits;
  unsigned value;
};
constexpr std::array<MarkerSpeed, kConnectionMarkers.size()> kMarkerSpeeds = [] {
  std::array<MarkerSpeed, kConnectionMarkers.size()> speeds{};
  for (std::size_t i = 0; i < kConnectionMarkers.size(); ++i) {
    const std::string_view text = kConnectionMarkers[i].text.substr(kAt.size());
    unsigned value = 0;
    for (const char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
    speeds[i] = {text.size(), value};
  }
  return speeds;
}();

bool markerSpeed(std::string_view digits) {
  unsigned prefix[8] = {};  // the value of the first k digits, for k < 8
  for (std::size_t k = 1; k < 8 && k <= digits.size(); ++k) {
    prefix[k] = prefix[k - 1] * 10 + static_cast<unsigned>(digits[k - 1] - '0');
  }
  for (const MarkerSpeed& speed : kMarkerSpeeds) {
    if (speed.digits <= digits.size() && prefix[speed.digits] == speed.value) return true;
  }
  return false;
}

// What a line holds of a call: whether it names a marker's speed, and the
// first speed that no marker names.
struct CallSigns {
  bool knownSpeed = false;
  std::string_view unknownSpeed;
  bool anySpeed = false;
};

CallSigns callSignsIn(std::string_view line) {
  CallSigns signs;
  for (std::size_t at = line.find(kAt); at != std::string_view::npos; at = line.find(kAt, at + 1)) {
    std::size_t end = at + kAt.size();
    while (end < line.size() && isDigit(static_cast<unsigned char>(line[end]))) ++end;
    const std::string_view digits = line.substr(at + kAt.size(), end - at - kAt.size());
    if (digits.size() < kShortestSpeed) continue;
    signs.anySpeed = true;
    if (markerSpeed(digits)) {
      signs.knownSpeed = true;
    } else if (signs.unknownSpeed.empty()) {
      signs.unknownSpeed = digits;
    }
  }
  return signs;
}

// Counts of the line-end bytes of a stretch of the log, and the places of
// its slashes (where a date may stand).
struct EndCounts {
  std::uint64_t cr = 0;
  std::uint64_t lf = 0;
  std::uint64_t crLf = 0;  // CRs with an LF right after them
  std::uint64_t ends() const { return cr + lf - crLf; }
};

// Counts the CRs, LFs and CR LF pairs of data[from, to) and appends the
// places of its slashes to `slashes`. A CR pairs with an LF at data[to] when
// to < limit; data[to] is readable.
// Sixteen bytes at a time where the compiler has vectors: the log of years
// is read once more for this, and a byte at a time would take longer than
// the whole scan.
void countStretch(const unsigned char* data, std::size_t from, std::size_t to, std::size_t limit,
                  EndCounts& counts, std::vector<std::size_t>& slashes) {
  std::size_t i = from;
#if defined(__GNUC__)
  using Bytes = unsigned char __attribute__((vector_size(16)));
  using Flags = signed char __attribute__((vector_size(16)));
  constexpr std::size_t kWidth = 16;
  // Lanes count down from 0 by one per flag; at most 255 rounds between sums.
  constexpr std::size_t kRounds = 255;
  while (i + kWidth < to) {
    Flags cr = {};
    Flags lf = {};
    Flags crLf = {};
    for (std::size_t round = 0; round < kRounds && i + kWidth < to; ++round, i += kWidth) {
      Bytes here;
      Bytes next;
      std::memcpy(&here, data + i, kWidth);
      std::memcpy(&next, data + i + 1, kWidth);
      const Flags isCr = here == '\r';
      const Flags isLf = here == '\n';
      cr += isCr;
      lf += isLf;
      crLf += isCr & (next == '\n');
      const Flags isSlash = here == '/';
      std::uint64_t any[2];
      std::memcpy(any, &isSlash, sizeof any);
      if ((any[0] | any[1]) != 0) {
        for (std::size_t k = 0; k < kWidth; ++k) {
          if (isSlash[k] != 0) slashes.push_back(i + k);
        }
      }
    }
    for (std::size_t k = 0; k < kWidth; ++k) {
      counts.cr += static_cast<unsigned char>(-cr[k]);
      counts.lf += static_cast<unsigned char>(-lf[k]);
      counts.crLf += static_cast<unsigned char>(-crLf[k]);
    }
  }
#endif
  for (; i < to; ++i) {
    const unsigned char b = data[i];
    if (b == '\r') {
      ++counts.cr;
      if (i + 1 < limit && data[i + 1] == '\n') ++counts.crLf;
    } else if (b == '\n') {
      ++counts.lf;
    } else if (b == '/') {
      slashes.push_back(i);
    }
  }
}

bool isLineEnd(unsigned char b) { return b == '\r' || b == '\n'; }

// Surveys the log as it is read into one buffer: each read appends to what
// is kept of the line read last (kCarryBytes at most), so that a line and
// the bytes around a date are whole in the buffer when they are looked at.
class Surveyor {
 public:
  static constexpr std::size_t kCarryBytes = 64 * 1024;

  Surveyor(LogSurvey& survey, const std::vector<std::uint64_t>& offsets) : survey_(survey) {
    survey_.located.resize(offsets.size());
    order_.resize(offsets.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
    for (std::size_t i = 0; i < offsets.size(); ++i) survey_.located[i].offset = offsets[i];
  }

  // data[0, carry) was taken before, data[carry, end) is new; data[0] is
  // byte `base` of the log and data[end] is readable. Answers from where
  // the bytes are to be kept for the next call.
  std::size_t take(const unsigned char* data, std::size_t carry, std::size_t end,
                   std::uint64_t base) {
    data_ = data;
    base_ = base;
    endsBefore_ = counts_.ends();
    // A CR that ended the last stretch and the LF that begins this one (the
    // bytes kept hold no line end).
    crBefore_ = carry == 0 && lastWasCr_;
    if (crBefore_ && end > 0 && data[0] == '\n') ++counts_.crLf;
    takeOpenTexts(end);
    slashes_.clear();
    // The slashes of the kept bytes not yet looked at.
    for (std::size_t i = pendingFrom_ > base ? pendingFrom_ - base : 0; i < carry; ++i) {
      if (data[i] == '/') slashes_.push_back(i);
    }
    std::size_t from = carry;
    while (nextOffset_ < order_.size()) {
      LocatedOffset& located = survey_.located[order_[nextOffset_]];
      if (located.offset >= base + end) break;
      const std::size_t at = std::max(from, static_cast<std::size_t>(located.offset - base));
      countStretch(data, from, at, end, counts_, slashes_);
      from = at;
      locate(located, at, end);
      ++nextOffset_;
    }
    countStretch(data, from, end, end, counts_, slashes_);
    lookAtDates(end);
    lastWasCr_ = end > 0 && data[end - 1] == '\r';
    // Kept: the bytes after the last line end, the line being read.
    std::size_t keep = end;
    while (keep > 0 && !isLineEnd(data[keep - 1])) --keep;
    keep = std::max(keep, end > kCarryBytes ? end - kCarryBytes : 0);
    pendingFrom_ = std::max(pendingFrom_, base + keep);
    return keep;
  }

  // The log ended after data[0, end) of the last call.
  void finish(const unsigned char* data, std::size_t end, std::uint64_t base) {
    data_ = data;
    base_ = base;
    endsBefore_ = counts_.ends();
    crBefore_ = false;  // (the bytes kept hold no line end)
    slashes_.clear();
    for (std::size_t i = pendingFrom_ > base ? pendingFrom_ - base : 0; i < end; ++i) {
      if (data[i] == '/') slashes_.push_back(i);
    }
    atEndOfData_ = true;
    takeOpenTexts(end);
    lookAtDates(end);
    survey_.crLfEnds = counts_.crLf;
    survey_.lfOnlyEnds = counts_.lf - counts_.crLf;
    survey_.crOnlyEnds = counts_.cr - counts_.crLf;
    survey_.bytes = base + end;
    survey_.lines = counts_.ends() + (end > 0 && !isLineEnd(data[end - 1]) ? 1 : 0);
    // Offsets at or past the end belong to the last line.
    for (; nextOffset_ < order_.size(); ++nextOffset_) {
      LocatedOffset& located = survey_.located[order_[nextOffset_]];
      located.line = std::max<std::uint64_t>(survey_.lines, 1);
    }
  }

 private:
  bool dateAt(std::size_t at) const {
    const auto digit = [&](std::size_t i) { return isDigit(data_[at + i]); };
    return digit(0) && digit(1) && data_[at + 2] == '/' && digit(3) && digit(4) &&
           data_[at + 5] == '/' && digit(6) && digit(7);
  }

  // Whether a connection marker's speed stands shortly before data[date]
  // on its line, as in "at 2400  12/23/26".
  bool markerBefore(std::size_t date) const {
    constexpr std::size_t kLookBack = 24;
    const std::size_t from = date > kLookBack ? date - kLookBack : 0;
    for (std::size_t at = date; at-- > from;) {
      if (isLineEnd(data_[at])) return false;
      if (at + kAt.size() < date && data_[at] == 'a' && data_[at + 1] == 't' &&
          data_[at + 2] == ' ') {
        std::size_t end = at + kAt.size();
        while (end < date && isDigit(data_[end])) ++end;
        const std::string_view digits(reinterpret_cast<const char*>(data_) + at + kAt.size(),
                                      end - at - kAt.size());
        return digits.size() >= kShortestSpeed && markerSpeed(digits);
      }
    }
    return false;
  }

  // Where data[at, end) begins its line: after the last line end before it.
  std::size_t lineStart(std::size_t at) const {
    while (at > 0 && !isLineEnd(data_[at - 1])) --at;
    return at;
  }
  std::size_t lineEnd(std::size_t at, std::size_t end) const {
    while (at < end && !isLineEnd(data_[at])) ++at;
    return at;
  }

  void locate(LocatedOffset& located, std::size_t at, std::size_t end) {
    located.line = counts_.ends() + 1;
    located.lineStart = base_ + lineStart(at);
    if (!takeText(located, end)) textsOpen_.push_back(&located);
  }

  // Takes the first bytes of the located line from data[0, end); false when
  // more of them are still to come.
  bool takeText(LocatedOffset& located, std::size_t end) {
    if (located.lineStart < base_) return true;  // kept no longer: as far as it was taken
    const std::size_t start = static_cast<std::size_t>(located.lineStart - base_);
    const std::size_t stop = lineEnd(start, std::min(end, start + LogSurvey::kShownBytes));
    located.text.assign(reinterpret_cast<const char*>(data_) + start, stop - start);
    return stop < end || stop - start == LogSurvey::kShownBytes || atEndOfData_;
  }

  // The located lines whose first bytes run on past what was read.
  void takeOpenTexts(std::size_t end) {
    std::vector<LocatedOffset*> open;
    for (LocatedOffset* located : textsOpen_) {
      if (!takeText(*located, end)) open.push_back(located);
    }
    textsOpen_.swap(open);
  }

  void lookAtDates(std::size_t end) {
    for (const std::size_t slash : slashes_) {
      if (base_ + slash < pendingFrom_ || slash < 2) continue;
      const std::size_t date = slash - 2;
      if (date + kCallDateLength > end) {
        if (atEndOfData_) continue;
        pendingFrom_ = base_ + slash;
        return;
      }
      if (!dateAt(date)) continue;
      if (markerBefore(date)) {
        // A connection line the scan takes a date from, as most dated lines
        // are: told from the few bytes before its date.
        pendingFrom_ = base_ + date + kCallDateLength;
        continue;
      }
      const std::size_t stop = lineEnd(date + kCallDateLength, end);
      if (stop == end && !atEndOfData_) {
        pendingFrom_ = base_ + slash;
        return;
      }
      const std::size_t start = lineStart(date);
      lookAtDatedLine(std::string_view(reinterpret_cast<const char*>(data_) + start, stop - start),
                      start);
      // Further dates of the line are passed over.
      pendingFrom_ = base_ + stop;
    }
    pendingFrom_ = std::max(pendingFrom_, base_ + end);
  }

  void lookAtDatedLine(std::string_view line, std::size_t start) {
    const CallSigns signs = callSignsIn(line.substr(0, kLookedAtBytes));
    if (signs.knownSpeed) return;  // the scan takes a date from it
    if (!signs.anySpeed && line.find(kConnected) == std::string_view::npos) return;
    ++survey_.lookAlikeLines;
    const bool example = survey_.lookAlikes.size() < LogSurvey::kExamples;
    auto& speeds = survey_.unknownSpeeds;
    auto it = std::find_if(speeds.begin(), speeds.end(),
                           [&](const UnknownSpeed& s) { return s.speed == signs.unknownSpeed; });
    const bool firstOfSpeed = !signs.unknownSpeed.empty() && it == speeds.end();
    std::uint64_t line_number = 0;
    if (example || firstOfSpeed) line_number = numberOfLineAt(start);
    if (example) {
      survey_.lookAlikes.push_back({line_number,
                                    std::string(line.substr(0, LogSurvey::kShownBytes)),
                                    std::string(signs.unknownSpeed)});
    }
    if (signs.unknownSpeed.empty()) return;
    if (firstOfSpeed) {
      speeds.push_back({std::string(signs.unknownSpeed), 0, line_number});
      it = speeds.end() - 1;
    }
    ++it->lines;
  }

  // The number of the line that begins at data[start]: the line ends before
  // it, counted anew from the start of this stretch (seldom: for examples).
  std::uint64_t numberOfLineAt(std::size_t start) const {
    std::uint64_t ends = endsBefore_;
    for (std::size_t i = 0; i < start; ++i) {
      // A CR whose LF begins this stretch was counted before.
      if (data_[i] == '\n') {
        if (i == 0 ? !crBefore_ : data_[i - 1] != '\r') ++ends;
      } else if (data_[i] == '\r') {
        ++ends;
      }
    }
    return ends + 1;
  }

  LogSurvey& survey_;
  std::vector<std::size_t> order_;  // indexes of the offsets, by offset
  std::size_t nextOffset_ = 0;      // the first of order_ not yet located
  EndCounts counts_;
  std::uint64_t endsBefore_ = 0;  // line ends before the current stretch's data[0]
  std::vector<std::size_t> slashes_;
  std::vector<LocatedOffset*> textsOpen_;  // in survey_.located, never resized
  // The first byte whose slashes are still to be looked at.
  std::uint64_t pendingFrom_ = 0;
  bool atEndOfData_ = false;
  bool lastWasCr_ = false;  // the last stretch ended with a CR
  const unsigned char* data_ = nullptr;
  std::uint64_t base_ = 0;
  bool crBefore_ = false;  // the byte before data[0] of this stretch is a CR
};

}  // namespace

std::string_view lineEndsName(LineEnds ends) {
  switch (ends) {
    case LineEnds::kCrLf:
      return "CR LF";
    case LineEnds::kLfOnly:
      return "LF only";
    case LineEnds::kCrOnly:
      return "CR only";
    case LineEnds::kMixed:
      return "mixed";
    case LineEnds::kNone:
      break;
  }
  return "none";
}

LineEnds LogSurvey::lineEnds() const {
  const int kinds = (crLfEnds != 0) + (lfOnlyEnds != 0) + (crOnlyEnds != 0);
  if (kinds > 1) return LineEnds::kMixed;
  if (crLfEnds != 0) return LineEnds::kCrLf;
  if (lfOnlyEnds != 0) return LineEnds::kLfOnly;
  if (crOnlyEnds != 0) return LineEnds::kCrOnly;
  return LineEnds::kNone;
}

std::size_t findLogDate(std::string_view text) {
  const auto digit = [&](std::size_t i) { return isDigit(static_cast<unsigned char>(text[i])); };
  for (std::size_t slash = text.find('/', 2); slash != std::string_view::npos;
       slash = text.find('/', slash + 1)) {
    const std::size_t at = slash - 2;
    if (at + 8 > text.size()) break;
    if (digit(at) && digit(at + 1) && digit(at + 3) && digit(at + 4) && text[at + 5] == '/' &&
        digit(at + 6) && digit(at + 7)) {
      return at;
    }
  }
  return std::string_view::npos;
}

LogSurvey surveyLog(FileSystem& fs, const std::string& path, const std::string& name,
                    const std::vector<std::uint64_t>& offsets, std::size_t chunkBytes) {
  std::unique_ptr<File> file;
  if (int error = fs.open(path, OpenMode::kRead, &file))
    failWithError("cannot open " + name, error);
  LogSurvey survey;
  Surveyor surveyor(survey, offsets);
  const std::size_t chunk = chunkBytes == 0 ? 1 : chunkBytes;
  // Room for the bytes kept, a chunk, and one byte read past the data.
  std::vector<unsigned char> buffer(Surveyor::kCarryBytes + chunk + 1);
  std::size_t carry = 0;
  std::uint64_t base = 0;  // the log's offset of buffer[0]
  for (;;) {
    const IoResult r = file->read(reinterpret_cast<char*>(buffer.data()) + carry, chunk);
    if (r.error) {
      file->close();
      failWithError("cannot read " + name, r.error);
    }
    if (r.bytes == 0) break;
    const std::size_t end = carry + r.bytes;
    buffer[end] = 0;
    const std::size_t keep = surveyor.take(buffer.data(), carry, end, base);
    std::memmove(buffer.data(), buffer.data() + keep, end - keep);
    base += keep;
    carry = end - keep;
  }
  surveyor.finish(buffer.data(), carry, base);
  if (int error = file->close()) failWithError("cannot close " + name, error);
  return survey;
}

}  // namespace qtally
