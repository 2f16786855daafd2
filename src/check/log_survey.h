#ifndef QTALLY_CHECK_LOG_SURVEY_H_
#define QTALLY_CHECK_LOG_SURVEY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qtally {

class FileSystem;

// The line ends a log uses: every line end CR LF, every one LF alone, every
// one CR alone, or more than one kind. kNone for a log without a line end.
enum class LineEnds { kNone, kCrLf, kLfOnly, kCrOnly, kMixed };

// "CR LF", "LF only", "CR only", "mixed" or "none".
std::string_view lineEndsName(LineEnds ends);

// Where a date as a board writes it (MM/DD/YY: two digits, a slash, two
// digits, a slash, two digits) begins in `text`, or std::string_view::npos.
std::size_t findLogDate(std::string_view text);

// A byte offset of the log and the line that holds it, counted from 1.
struct LocatedOffset {
  std::uint64_t offset = 0;
  std::uint64_t line = 0;
  std::uint64_t lineStart = 0;  // the offset of the line's first byte
  std::string text;             // the line's first bytes, its line end left out
};

// A line that looks like a call, and what the scan misses in it.
struct LookAlikeLine {
  std::uint64_t line = 0;
  std::string text;   // its first bytes
  std::string speed;  // the digits after "at ", empty when it has none
};

// A speed that no connection marker names, and on how many lines it stands.
struct UnknownSpeed {
  std::string speed;  // its digits
  std::uint64_t lines = 0;
  std::uint64_t firstLine = 0;
};

// The callers log as a text file, byte for byte: every byte counted, a line
// ended by CR LF, by CR alone or by LF alone (as an editor shows it, which
// is not how the scan reads it), Ctrl-Z and NUL bytes counted as any other.
struct LogSurvey {
  // How many look-alike lines are kept as examples.
  static constexpr std::size_t kExamples = 10;
  // How many bytes of a line are kept to show it, and looked at.
  static constexpr std::size_t kShownBytes = 160;

  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::uint64_t crLfEnds = 0;
  std::uint64_t lfOnlyEnds = 0;
  std::uint64_t crOnlyEnds = 0;
  LineEnds lineEnds() const;

  // Lines that hold a date and "Connected" or "at " and a speed, but none
  // of the connection markers: the scan takes no date from them.
  std::uint64_t lookAlikeLines = 0;
  std::vector<LookAlikeLine> lookAlikes;    // the first kExamples
  std::vector<UnknownSpeed> unknownSpeeds;  // in order of first appearance

  // One for each offset asked for, in the order asked.
  std::vector<LocatedOffset> located;
};

// How much of the log is read at a time.
inline constexpr std::size_t kSurveyChunkBytes = 1 << 20;

// Reads the file at `path` once, front to back, `chunkBytes` at a time, and
// surveys it; `offsets` are located on their lines. Fails with "cannot
// open NAME", "cannot read NAME" or "cannot close NAME" and the system's
// reason, NAME being `name`.
LogSurvey surveyLog(FileSystem& fs, const std::string& path, const std::string& name,
                    const std::vector<std::uint64_t>& offsets,
                    std::size_t chunkBytes = kSurveyChunkBytes);

}  // namespace qtally

#endif  // QTALLY_CHECK_LOG_SURVEY_H_
