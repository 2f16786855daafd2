/*
 * Turns what a finished run noted into warning text. runWarnings hands one string through the warn
 * functions in turn; each either returns early and leaves the string as it was, or appends one
 * line through add. They read the configuration, the scan's notes and the run's own values and
 * change nothing but that string, so the order of the calls decides only the order of the lines.
 */
#include "run/run_warnings.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/failure.h"
#include "files/system_file_system.h"
#include "records/report_text.h"
#include "run/run_config.h"
#include "scan/call_date.h"
#include "scan/file_name_extractor.h"
#include "scan/scan_observer.h"

namespace qtally {
namespace {

constexpr std::string_view kWarning = "qtally: warning: ";

// The text must be a single line without a line end: one inside it would leave the rest without
// the prefix.
void add(std::string& lines, std::string_view text) {
  lines += kWarning;
  lines += text;
  lines += '\n';
}

// The spaces and tabs at the end of `path`.
std::size_t trailingBlanks(std::string_view path) {
  std::size_t n = 0;
  // The size test has to come first: for an empty path, or once every byte was a blank, the index
  // size() - 1 - n would wrap around.
  while (n < path.size() &&
         (path[path.size() - 1 - n] == ' ' || path[path.size() - 1 - n] == '\t')) {
    ++n;
  }
  return n;
}

// A ctrlZOffset of kNoOffset is no place in the log, so it must not reach the text.
void warnCtrlZ(std::string& lines, const RunConfig& config, const ScanNotes& notes) {
  // A Ctrl-Z at the end, or a tail of them with line ends (DOS padding),
  // leaves nothing unread.
  if (notes.ctrlZOffset == ScanNotes::kNoOffset || !notes.dataAfterCtrlZ) return;
  add(lines, "the scan of " + describeCallersLog(config) +
                 " stopped at a Ctrl-Z (byte 26) at byte " + "offset " +
                 withThousands(notes.ctrlZOffset) + ", and the " +
                 countOf(notes.bytesAfterCtrlZ, "byte") +
                 " after it were not read: remove that byte 26 from the log (qtally --check "
                 "names its line)");
}

void warnNoConnection(std::string& lines, const RunConfig& config, const ScanNotes& notes,
                      Count todayCount) {
  if (notes.connections || notes.dataBytes == 0) return;
  // front() and back() need at least one entry in kConnectionMarkers.
  std::string text = describeCallersLog(config) + " holds no connection line that qtally knows ('" +
                     std::string(kConnectionMarkers.front().text) + "' to '" +
                     std::string(kConnectionMarkers.back().text) + "')";
  // With no call, no download has a date of another day.
  if (todayCount != 0) {
    text += ", so every download in it counts as today's (" +
            countOf(static_cast<std::uint64_t>(todayCount), "download") + ")";
  } else {
    text += " and no download line";
  }
  text += "; is line " + std::to_string(kCallersLogLine) +
          " of qtally.cfg the board's callers log? docs/callers_log.md shows the lines qtally "
          "reads";
  add(lines, text);
}

void warnLineEnds(std::string& lines, const RunConfig& config, const ScanNotes& notes) {
  if (notes.strayLineFeeds == 0) return;
  // Picks the verb to agree with the count: 1 gives "ends", 2 gives "end".
  const bool one = notes.strayLineFeeds == 1;
  add(lines, countOf(notes.strayLineFeeds, "line") + " of " + describeCallersLog(config) +
                 (one ? " ends" : " end") +
                 " in LF alone: qtally reads lines ended by CR LF, and runs a line ended by LF "
                 "alone on into the next, where the date of a call is not found; convert the log "
                 "to CR LF line ends (unix2dos) or have the board write DOS text");
}

void warnLongNames(std::string& lines, const ScanNotes& notes) {
  if (notes.longNames == 0) return;
  const bool one = notes.longNames == 1;
  // Both lengths in the text come from kLongNameBytes and move with it: the shortest name
  // reported, and one less as the longest taken.
  add(lines, countOf(notes.longNames, "download") + " of today " +
                 (one ? "gave a name" : "gave names") + " of " +
                 std::to_string(FileNameExtractor::kLongNameBytes) +
                 " or more characters, which no bulletin lists" + (one ? ": " : ", the first ") +
                 quotedVisible(notes.firstLongName) + "; qtally takes names of at most " +
                 std::to_string(FileNameExtractor::kLongNameBytes - 1) + " characters (8.3 names)");
}

void warnBulletinPaths(std::string& lines, const RunConfig& config) {
  if (!kPathsKeepTrailingBlanks) return;
  // Refers to the string inside config without copying it, so a Path must not outlive config.
  struct Path {
    const char* what;
    const std::string& path;
    int line;
  };
  const Path paths[] = {{"the ANSI bulletin", config.ansiBulletinPath, kAnsiBulletinLine},
                        {"the mono bulletin", config.monoBulletinPath, kMonoBulletinLine}};
  // The two lists grow in step: named has the paths as configured, kept the same paths without
  // their trailing blanks.
  std::string named;
  std::string kept;
  int count = 0;
  for (const Path& p : paths) {
    const std::size_t blanks = trailingBlanks(p.path);
    // A path of nothing but blanks is passed over, as cutting them would leave no name to show.
    // "TOP.BUL  " has 2 blanks in 9 bytes, so kept gets the first 7.
    if (blanks == 0 || blanks == p.path.size()) continue;
    // Tests the count before adding to it, so " and " goes in only ahead of the second path found.
    if (count++ != 0) {
      named += " and ";
      kept += " and ";
    }
    named += std::string(p.what) + " " + quotedVisible(p.path) + " (" + kConfigFileName + " line " +
             std::to_string(p.line) + ")";
    kept += quotedVisible(p.path.substr(0, p.path.size() - blanks));
  }
  if (count == 0) return;
  add(lines, named + (count == 1 ? " ends" : " end") +
                 " in spaces or a tab, which the file's name keeps: the run wrote a new file of "
                 "that name, and the bulletin the board shows (" +
                 kept + ") was not replaced; remove them from qtally.cfg");
}

void warnScreenCut(std::string& lines, const RunSeen& seen) {
  if (!seen.screenCut) return;
  std::string text = "standard output took no more";
  // Without an error number the sentence simply goes on, with no reason in brackets.
  if (seen.screenError != 0) text += " (" + errorText(seen.screenError) + ")";
  text +=
      ", so the status screen was not drawn to the end; the run went on and wrote the "
      "bulletins";
  add(lines, text);
}

}  // namespace

std::string runWarnings(const RunSeen& seen) {
  std::string lines;
  warnCtrlZ(lines, *seen.config, *seen.notes);
  warnNoConnection(lines, *seen.config, *seen.notes, seen.todayCount);
  warnLineEnds(lines, *seen.config, *seen.notes);
  warnLongNames(lines, *seen.notes);
  warnBulletinPaths(lines, *seen.config);
  warnScreenCut(lines, seen);
  return lines;
}

}  // namespace qtally
