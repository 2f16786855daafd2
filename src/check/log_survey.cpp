#include "check/log_survey.h"

#include <algorithm>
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
bool markerSpeed(std::string_view digits) {
  for (const ConnectionMarker& marker : kConnectionMarkers) {
    const std::string_view speed = marker.text.substr(kAt.size());
    if (digits.substr(0, speed.size()) == speed) return true;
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

class Surveyor {
 public:
  Surveyor(LogSurvey& survey, const std::vector<std::uint64_t>& offsets) : survey_(survey) {
    survey_.located.resize(offsets.size());
    order_.resize(offsets.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return offsets[a] < offsets[b]; });
    for (std::size_t i = 0; i < offsets.size(); ++i) survey_.located[i].offset = offsets[i];
  }

  void take(const char* data, std::size_t size) {
    std::size_t pos = 0;
    if (pendingCr_ && size > 0) {
      // The CR that ended the last chunk: its line is done, an LF here
      // makes it CR LF.
      pendingCr_ = false;
      if (data[0] == '\n') {
        ++survey_.crLfEnds;
        pos = 1;
        ++offset_;
      } else {
        ++survey_.crOnlyEnds;
      }
      lineStart_ = offset_;
    }
    const char* const end = data + size;
    const char* nextLf = nullptr;
    const char* nextCr = nullptr;
    while (pos < size) {
      const char* from = data + pos;
      if (nextLf == nullptr || nextLf < from) nextLf = find(from, end, '\n');
      if (nextCr == nullptr || nextCr < from) nextCr = find(from, end, '\r');
      const char* stop = std::min(nextLf, nextCr);
      addToLine(from, stop);
      offset_ += static_cast<std::uint64_t>(stop - from);
      if (stop == end) return;
      // A line end at stop.
      std::size_t endLength = 1;
      if (*stop == '\n') {
        ++survey_.lfOnlyEnds;
      } else if (stop + 1 == end) {
        pendingCr_ = true;
      } else if (stop[1] == '\n') {
        ++survey_.crLfEnds;
        endLength = 2;
      } else {
        ++survey_.crOnlyEnds;
      }
      finishLine(offset_ + endLength);
      offset_ += endLength;
      pos = static_cast<std::size_t>(stop - data) + endLength;
      if (!pendingCr_) lineStart_ = offset_;
    }
  }

  void finish() {
    if (pendingCr_) {
      ++survey_.crOnlyEnds;
      pendingCr_ = false;
    } else if (offset_ > lineStart_) {
      finishLine(offset_);
    }
    // Offsets at or past the end belong to the last line.
    while (nextOffset_ < order_.size()) {
      LocatedOffset& located = survey_.located[order_[nextOffset_++]];
      located.line = survey_.lines;
      located.lineStart = lineStart_;
    }
    survey_.bytes = offset_;
  }

 private:
  static const char* find(const char* from, const char* end, char byte) {
    const void* at = std::memchr(from, byte, static_cast<std::size_t>(end - from));
    return at == nullptr ? end : static_cast<const char*>(at);
  }

  void addToLine(const char* from, const char* to) {
    if (from == to) return;
    const std::size_t room = kLookedAtBytes - std::min(kLookedAtBytes, line_.size());
    line_.append(from, std::min(room, static_cast<std::size_t>(to - from)));
  }

  // The line held in line_ has ended; the next one begins at `nextStart`.
  void finishLine(std::uint64_t nextStart) {
    ++survey_.lines;
    const std::string_view line = line_;
    while (nextOffset_ < order_.size() && survey_.located[order_[nextOffset_]].offset < nextStart) {
      LocatedOffset& located = survey_.located[order_[nextOffset_++]];
      located.line = survey_.lines;
      located.lineStart = lineStart_;
      located.text = line.substr(0, LogSurvey::kShownBytes);
    }
    if (line.find('/') != std::string_view::npos) lookAtDatedLine(line);
    line_.clear();
  }

  void lookAtDatedLine(std::string_view line) {
    if (findLogDate(line) == std::string_view::npos) return;
    const CallSigns signs = callSignsIn(line);
    if (signs.knownSpeed) return;  // the scan takes a date from it
    if (!signs.anySpeed && line.find(kConnected) == std::string_view::npos) return;
    ++survey_.lookAlikeLines;
    if (survey_.lookAlikes.size() < LogSurvey::kExamples) {
      survey_.lookAlikes.push_back({survey_.lines,
                                    std::string(line.substr(0, LogSurvey::kShownBytes)),
                                    std::string(signs.unknownSpeed)});
    }
    if (signs.unknownSpeed.empty()) return;
    auto& speeds = survey_.unknownSpeeds;
    auto it = std::find_if(speeds.begin(), speeds.end(),
                           [&](const UnknownSpeed& s) { return s.speed == signs.unknownSpeed; });
    if (it == speeds.end()) {
      speeds.push_back({std::string(signs.unknownSpeed), 0, survey_.lines});
      it = speeds.end() - 1;
    }
    ++it->lines;
  }

  LogSurvey& survey_;
  std::vector<std::size_t> order_;  // indexes of the offsets, by offset
  std::size_t nextOffset_ = 0;      // the first of order_ not yet located
  std::uint64_t offset_ = 0;        // bytes taken so far
  std::uint64_t lineStart_ = 0;
  bool pendingCr_ = false;  // the last byte taken was a CR
  std::string line_;        // the current line's bytes, up to kLookedAtBytes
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

LogSurvey surveyLog(FileSystem& fs, const std::string& path,
                    const std::vector<std::uint64_t>& offsets, std::size_t chunkBytes) {
  std::unique_ptr<File> file;
  if (int error = fs.open(path, OpenMode::kRead, &file))
    failWithError("cannot open " + path, error);
  LogSurvey survey;
  Surveyor surveyor(survey, offsets);
  const std::size_t size = chunkBytes == 0 ? 1 : chunkBytes;
  std::unique_ptr<char[]> chunk(new char[size]);
  for (;;) {
    const IoResult r = file->read(chunk.get(), size);
    if (r.error) {
      file->close();
      failWithError("cannot read " + path, r.error);
    }
    if (r.bytes == 0) break;
    surveyor.take(chunk.get(), r.bytes);
  }
  surveyor.finish();
  if (int error = file->close()) failWithError("cannot close " + path, error);
  return survey;
}

}  // namespace qtally
