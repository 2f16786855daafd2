/*
 * Foretells what a run would do with the board's configuration and callers log, and prints it as a
 * report of sections, warnings and a one-line verdict. Check::run reads the configuration, looks
 * for path collisions and write failures, and then puts the log through the run's own scanner,
 * tally, thinning and ranking, with the work files in memory and a ScanTrace observing the scan. A
 * survey of the log then turns the byte offsets that the trace kept into line numbers. The steps
 * hand their results on through the fields of Check, so their order matters. runCheck prints the
 * finished text, or the message of a Failure.
 */
#include "check/check_report.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

#include "base/civil_date.h"
#include "base/failure.h"
#include "bulletins/bulletin_lines.h"
#include "check/log_survey.h"
#include "check/scan_trace.h"
#include "files/file_system.h"
#include "files/file_table.h"
#include "files/opened_size_file_system.h"
#include "files/read_through_file_system.h"
#include "records/file_replace.h"
#include "records/record_reader.h"
#include "records/report_text.h"
#include "records/work_files.h"
#include "run/bulletin_guard.h"
#include "run/path_collision.h"
#include "run/run_config.h"
#include "scan/call_date.h"
#include "scan/log_scanner.h"
#include "tally/ranker.h"
#include "tally/tally_builder.h"
#include "tally/thinner.h"

namespace qtally {
namespace {

// How many ranked rows, and how many case variants, the report shows.
constexpr std::size_t kShownRows = 10;
// Groups of names beyond this number are counted in one closing warning: five groups give three
// warnings with names and a fourth that counts the other two.
constexpr std::size_t kShownVariants = 3;
// The widest name a bulletin shows: the ranked name field.
constexpr std::size_t kBulletinNameBytes = 12;

// `written` tells a bulletin path from the callers log: a missing bulletin is normal, as the run
// creates it, while a missing log is simply missing. kOther leaves the switch for the last return,
// which also serves a value outside the enumeration.
std::string kindText(FileKind kind, bool written) {
  switch (kind) {
    case FileKind::kRegular:
      return "exists";
    case FileKind::kMissing:
      return written ? "does not exist yet; the run creates it" : "does not exist";
    case FileKind::kDirectory:
      return "is a directory";
    case FileKind::kOther:
      break;
  }
  return "is not a regular file";
}

// What to do about a bulletin path that a run cannot write, for the
// system's reason `reason`.
std::string writeAdvice(const std::string& path, const std::string& reason) {
  // Tested before the reason: an empty path has an errno text of its own, and the advice for that
  // text would speak of a directory instead of the empty line.
  if (path.empty()) return "the line is empty: give the bulletin's path there";
  // A Failure carries its reason as text, not as an errno, so the reasons are told apart by
  // comparing with errorText of the same errno. A reason worded in any other way falls through to
  // the general advice at the end.
  if (reason == errorText(EISDIR)) return "it names a directory: give the bulletin file's name";
  if (reason == errorText(ENOENT)) {
    return "a directory on the path does not exist: make it, or correct the line";
  }
  if (reason == errorText(EACCES) || reason == errorText(EPERM)) {
    return "run qtally as the board's user, or let that user write there";
  }
  if (reason == errorText(EROFS)) return "give a path on a file system the board can write";
  return "correct the line, or give a path that can be written";
}

// REQUIRES: count is not negative. The cast would turn -1 into 18,446,744,073,709,551,615.
std::string countText(Count count) { return withThousands(static_cast<std::uint64_t>(count)); }

// An age in the largest unit that gives at least 2 of it: "40 seconds",
// "3 minutes", "5 hours", "12 days".
std::string ageText(std::int64_t seconds) {
  // A time in the future, as after the clock was set back, gives a negative age and counts as 0
  // seconds. The limits are twice the unit, so 119 seconds stay seconds, 120 become 2 minutes,
  // 7,199 are still 119 minutes and 7,200 become 2 hours; the division drops the remainder.
  const std::uint64_t s = seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
  if (s < 2 * 60) return countOf(s, "second");
  if (s < 2 * 3600) return countOf(s / 60, "minute");
  if (s < 2 * 86400) return countOf(s / 3600, "hour");
  return countOf(s / 86400, "day");
}

// The views returned are of string literals, so they stay valid after the call.
std::string_view reasonText(FileNameExtractor::NoName reason) {
  switch (reason) {
    case FileNameExtractor::NoName::kTooLong:
      return "a name of 13 or more characters";
    case FileNameExtractor::NoName::kOnlySpaces:
      return "only spaces: the name is empty";
    case FileNameExtractor::NoName::kNoFinish:
      break;
  }
  return "no finish at any colon";
}

// Changes the ASCII letters only and does not ask the locale. Bytes from 128 up stay as they are,
// so two names that differ in the case of an accented letter get different keys in reportBulletins
// and are not reported as variants.
std::string upperCase(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The warning for a bulletin path that no bulletin can be: the line of
// qtally.cfg, what the file is and what to do.
std::string refusalWarning(const BulletinRefusal& refusal) {
  // The number comes from the refusal itself, so the warning points at the line that
  // findBulletinRefusal objected to, whichever of the two bulletins it is.
  const std::string line = "line " + std::to_string(refusal.line) + " of qtally.cfg";
  switch (refusal.kind) {
    case BulletinRefusal::Kind::kWorkFile:
      return line + " names a work file, which a run deletes: give the bulletin a name of its own";
    case BulletinRefusal::Kind::kTooLarge:
      return line + " names a file larger than any bulletin (over 1 MiB), which a run refuses " +
             "to overwrite: see that the line names the bulletin";
    case BulletinRefusal::Kind::kHoldsCalls:
      break;
  }
  return line + " names a file that holds the calls of a callers log, which a run refuses to " +
         "overwrite: line 3 names the callers log, line 4 the ANSI bulletin and line 5 the mono " +
         "bulletin; see whether two lines are swapped";
}

// What a warning is about, in the order the report gives them.
enum class Warning {
  // Report::finish sorts by the value of these enumerators, so moving one moves its warnings in
  // the report.
  kPaths,
  kWrites,
  kLeftovers,
  kLineEnds,
  kDates,
  kSpeeds,
  kScanEnd,
  kNames,
};

// The report as it is made, line by line.
class Report {
 public:
  void heading(std::string_view title) { text_.append(title).append("\n"); }
  void fact(std::string_view line) { text_.append("  ").append(line).append("\n"); }
  // Kept apart from the text of the sections, so that a section can raise a warning at the point
  // where it finds the reason, while the reader gets all of them together at the end.
  void warning(Warning about, std::string_view line) {
    warnings_.emplace_back(about, "warning: " + std::string(line) + "\n");
  }
  // The whole report: the sections, the warnings and the verdict.
  std::string finish(std::string_view verdict) {
    // The sections raise warnings in another order than the report gives them: reportConfig, for
    // one, raises kWrites before kPaths. The sort has to be stable so that warnings of one subject
    // stay as they were raised; the "more names" warning must follow the variants it continues.
    std::stable_sort(warnings_.begin(), warnings_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string all = text_;
    for (const auto& [about, line] : warnings_) all += line;
    return all + "verdict: " + std::string(verdict) + "\n";
  }

 private:
  std::string text_;
  std::vector<std::pair<Warning, std::string>> warnings_;
};

// One check of one board. The report, the trace and the index of offsets grow as the steps run and
// are not reset, so run is meant for one call per object. The file system and the clock are held
// or wrapped by reference and must outlive it.
class Check {
 public:
  // files_ is built on the wrapper fs_, not on the parameter fs, so that reads through the table
  // see the log at its opened size. Members are initialised in the order of their declaration, so
  // fs_ must stay declared before files_.
  Check(FileSystem& fs, const Clock& clock) : fs_(fs), files_(fs_), clock_(clock) {}

  std::string run(CheckFindings& findings);

 private:
  void scanAndTally(CheckFindings& findings);
  void surveyTheLog();
  void reportConfig();
  void reportLeftovers();
  void reportLog();
  void reportEnd();
  void reportCalls();
  void reportDownloads(const CheckFindings& findings);
  void reportBulletins(const CheckFindings& findings);
  void foreseeWrites();
  void reportWrites();
  // The failure a run meets first of those foreseen, or nothing.
  const std::optional<Failure>& firstFailure() const;
  std::string verdict(const CheckFindings& findings) const;

  // What in the item's line ended the item where it ends: the spaces that
  // the item read drops after it, or a comma; empty when the item does not
  // lie within one line as it is read.
  std::string hintFor(const ScanTrace::Item& item) const;
  // "line 12" for an offset the survey located.
  std::string lineAt(std::uint64_t offset) const;
  // The pointer is null for an offset that was not surveyed. Otherwise it points into
  // survey_.located and holds until survey_ is assigned again.
  const LocatedOffset* located(std::uint64_t offset) const;

  OpenedSizeFileSystem fs_;  // the log is read as it stood when opened, as by a run
  FileTable files_;
  const Clock& clock_;
  Report report_;
  RunConfig config_;
  std::string todayKey_;
  // Stays empty when no scan is made. An empty date also counts as today's, so code that reads it
  // must first know that there was a scan.
  std::string callDate_;
  // The scanner writes to it through a pointer during the scan; it is a field because the survey
  // and the sections read it after the scanner is gone.
  ScanTrace trace_;
  std::string logName_;                     // the callers log as messages name it
  std::optional<Failure> collision_;        // a bulletin path that a run refuses
  std::optional<BulletinRefusal> refusal_;  // of those, one that no bulletin can be
  std::optional<Failure> resetFailure_;     // the work files cannot be made
  // The first bulletin that a run cannot write, by its line of qtally.cfg.
  std::optional<Failure> bulletinFailure_;
  // 0 while bulletinFailure_ is empty, which matches no line of the configuration.
  int bulletinFailureLine_ = 0;
  // The ANSI bulletin, when a run could not write it either once the mono
  // one is mended.
  std::optional<Failure> laterAnsiFailure_;
  std::optional<Failure> scanFailure_;  // an item too long: a run fails there
  LogSurvey survey_;
  std::map<std::uint64_t, std::size_t> locatedIndex_;  // offset -> survey_.located
};

// The order follows what each step needs. Write failures are foreseen first, the scan fills trace_
// with offsets, the survey turns those into line numbers, and only then can the sections name
// lines. A Failure leaves this method when there is nothing to report on, such as a missing
// qtally.cfg or a log that cannot be read; the failures that a report can explain are kept in
// fields instead.
std::string Check::run(CheckFindings& findings) {
  // The messages are a run's: a run finds a missing qtally.cfg as it locks it.
  if (files_.fileSystem().kind(kConfigFileName) == FileKind::kMissing) {
    // The directory is part of the message because a run started in the wrong place is a common
    // way to miss the file. When the directory cannot be found out, the message goes without it.
    std::string where = quoted(kConfigFileName);
    if (std::string directory; files_.fileSystem().currentDirectory(&directory) == 0) {
      where += " in " + quoted(directory);
    }
    failWithError("cannot open " + where, ENOENT);
  }
  config_ = readRunConfig(files_);
  logName_ = describeCallersLog(config_);
  // Done before the log is read through this table, so that a failure names the log in the words
  // of logName_.
  files_.nameFile(config_.callersLogPath, logName_);
  collision_ = findPathCollision(files_.fileSystem(), config_);
  if (!collision_) {
    // Asked only when the paths do not collide. A refusal is copied into collision_ as well, so
    // the later steps need to test collision_ alone to know that a run stops at the start;
    // refusal_ adds the kind and the line for a better warning.
    refusal_ = findBulletinRefusal(files_.fileSystem(), config_);
    if (refusal_) collision_ = refusal_->failure;
  }
  // The clock is read once and the key kept. A second reading after midnight could give the scan
  // one date and the verdict another.
  todayKey_ = todayKeyFor(clock_.today());
  // As a run would: a device or pipe named as the log has no end to read to.
  if (files_.fileSystem().kind(config_.callersLogPath) == FileKind::kOther) {
    fail("cannot read " + logName_, "it is not a regular file");
  }
  // Made even when collision_ is set: the configuration section reports write failures too, so one
  // check can show several lines to mend.
  foreseeWrites();
  // A run stops before the scan; a log that is a work file cannot even be
  // scanned here, as the scan writes the download list.
  if (!collision_) scanAndTally(findings);
  // Comes after the scan because it looks up the offsets that the scan left in trace_. It is made
  // without a scan as well, since the callers log section needs the counts of bytes, lines and
  // line ends.
  surveyTheLog();
  reportConfig();
  reportLog();
  if (collision_) {
    report_.heading("scan");
    report_.fact("not made: a run stops before it reads the log");
  } else {
    reportEnd();
    reportCalls();
    reportDownloads(findings);
  }
  reportBulletins(findings);
  return report_.finish(verdict(findings));
}

// Fills `findings` by running the stages of a real run one after another. It returns early when
// the scan failed or today has no downloads, and then leaves the tally, the rows and the listed
// rows empty, so the reporting methods must allow for that.
void Check::scanAndTally(CheckFindings& findings) {
  // The run's own scan and tally on a file system in which only the log is
  // read from disk: the work files live in memory and vanish with it.
  ReadThroughFileSystem memory(files_.fileSystem(), {config_.callersLogPath});
  // A table of its own, on the memory file system; the name given to the log in files_ does not
  // reach it and is given again. It must be declared after `memory`, which it uses, so that it is
  // destroyed first.
  FileTable files(memory);
  files.nameFile(config_.callersLogPath, logName_);
  LogScanner scanner(files, nullptr);
  // Must come before scan, or the trace misses what happens there and the report has neither lines
  // nor reasons to show.
  scanner.observe(&trace_);
  try {
    scanner.scan(config_.callersLogPath, todayKey_);
  } catch (Failure& f) {
    // An item too long fails a run as it would fail here; the report says
    // where. Any other failure is one of reading the log.
    if (trace_.end().kind != ScanEnd::Kind::kItemTooLong) throw;
    scanFailure_ = std::move(f);
  }
  // Read after a failed scan as well, so that the report can show the count and the call date the
  // scanner had when it stopped.
  findings.todayCount = scanner.todayCount();
  callDate_ = scanner.callDate();
  // Counted by reading the list through, and only if the scan left one; without a list the count
  // of names stays as it was.
  if (memory.memory().exists(kDownloadList)) {
    RecordReader list(files, kDownloadList);
    while (!list.atEnd()) {
      list.readItem();
      ++findings.namesExtracted;
    }
    list.close();
  }
  // A count of 0 does not mean an empty list: a reset sets the count back but leaves the earlier
  // names in it. A run then shows the "No Downloads Yet" box, so there is nothing to rank here
  // either.
  if (scanFailure_ || findings.todayCount == 0) return;
  TallyBuilder tally(files);
  // The tally is built in two steps whose order is fixed, the list of distinct names before their
  // counts.
  tally.buildUniqueList();
  tally.buildTally();
  {
    // Read before the thinner changes the tally file, so findings.tally holds each name with its
    // full count. reportBulletins relies on this when it subtracts the rows left after thinning to
    // tell how many names were dropped.
    RecordReader records(files, kTallyFile);
    while (!records.atEnd()) {
      // A record is a text item followed by a number. The two reads are separate statements
      // because the order in which function arguments are evaluated is not fixed; inside one
      // emplace_back call the number might be read first.
      std::string name = records.readItem();
      const Count count = records.readNumber();
      findings.tally.emplace_back(std::move(name), count);
    }
    records.close();
  }
  // The thinner raises this threshold by one with each pass. A tally that fits leaves it at 1,
  // which is 0 passes; a threshold of 4 means 3 passes, after which only names with a count of 4
  // or more are left.
  Count keepThreshold = 1;
  Thinner thinner(files, keepThreshold);
  thinner.thinWhileOverLimit({});
  findings.thinningPasses = static_cast<std::size_t>(keepThreshold) - 1;
  Ranker ranker(files);
  findings.rows = ranker.rank();
  // `rows` keeps what the ranker gave and `listed` what a bulletin prints, chosen by the same
  // isListedRow that the bulletins use. The difference in their sizes is the number of rows
  // reported as left out.
  for (const DisplayRow& row : findings.rows) {
    if (isListedRow(row)) findings.listed.push_back(row);
  }
}

void Check::foreseeWrites() {
  // In the run's order: the work files at the start, then the mono
  // bulletin, then the ANSI one. Each bulletin is named as a run names it,
  // just before it is written, as both lines may name one file.
  resetFailure_ = foreseeResetFailure(files_);
  // The path is held by reference to config_, which outlives the array; the description is a
  // temporary and has to be held by value.
  const std::tuple<int, const std::string&, std::string> bulletins[] = {
      {kMonoBulletinLine, config_.monoBulletinPath, describeMonoBulletin(config_)},
      {kAnsiBulletinLine, config_.ansiBulletinPath, describeAnsiBulletin(config_)}};
  for (const auto& [line, path, description] : bulletins) {
    files_.nameFile(path, description);
    std::optional<Failure> failure = foreseeReplaceFailure(files_, path);
    if (!failure) continue;
    // The first failure is where a run stops, so it is kept with its line. A failure of the second
    // bulletin is kept only if it has a path of its own: when both lines name one file in a
    // missing directory, mending it once mends both, and a second report would repeat the first.
    if (!bulletinFailure_) {
      bulletinFailure_ = std::move(failure);
      bulletinFailureLine_ = line;
    } else if (path != config_.monoBulletinPath) {
      laterAnsiFailure_ = std::move(failure);
    }
  }
}

// Tests the failures in the order in which a run would meet them: paths before any file is
// touched, then the work files, the scan and the bulletins. The result refers to a field, and is
// the empty bulletinFailure_ when nothing was foreseen.
const std::optional<Failure>& Check::firstFailure() const {
  if (collision_) return collision_;
  if (resetFailure_) return resetFailure_;
  if (scanFailure_) return scanFailure_;
  return bulletinFailure_;
}

void Check::surveyTheLog() {
  std::vector<std::uint64_t> offsets;
  if (trace_.firstCall()) offsets.push_back(trace_.firstCall()->item.offset);
  if (trace_.lastCall()) offsets.push_back(trace_.lastCall()->item.offset);
  if (trace_.lastReset()) offsets.push_back(trace_.lastReset()->offset);
  for (const auto& m : trace_.misplaced()) offsets.push_back(m.call.item.offset);
  for (const auto& u : trace_.unnamed()) offsets.push_back(u.item.offset);
  // For an end before the end of the file, this is the offset of the Ctrl-Z, of the quote left
  // open or of the first byte of the item that is too long. An open quote can itself end at a
  // Ctrl-Z, which then needs a line number of its own, hence the next test.
  if (trace_.end().kind != ScanEnd::Kind::kEndOfFile) offsets.push_back(trace_.end().offset);
  if (trace_.end().atCtrlZ) offsets.push_back(trace_.end().ctrlZOffset);
  survey_ = surveyLog(files_.fileSystem(), config_.callersLogPath, logName_, offsets);
  // The index is made from the offset stored in each result, so it does not depend on the order in
  // which the survey returns them. If an offset occurs twice, emplace keeps the first.
  for (std::size_t i = 0; i < survey_.located.size(); ++i) {
    locatedIndex_.emplace(survey_.located[i].offset, i);
  }
}

const LocatedOffset* Check::located(std::uint64_t offset) const {
  const auto it = locatedIndex_.find(offset);
  return it == locatedIndex_.end() ? nullptr : &survey_.located[it->second];
}

std::string Check::lineAt(std::uint64_t offset) const {
  const LocatedOffset* at = located(offset);
  return "line " + withThousands(at == nullptr ? 0 : at->line);
}

std::string Check::hintFor(const ScanTrace::Item& item) const {
  const LocatedOffset* line = located(item.offset);
  // When the trace kept fewer bytes than the item has, its end cannot be compared with the line,
  // and there is no hint.
  if (line == nullptr || item.length != item.text.size()) return {};
  // Counted from 0: an item at offset 520 in a line that starts at 500 has column 20.
  const std::size_t column = static_cast<std::size_t>(item.offset - line->lineStart);
  // The survey keeps only the start of a long line.
  if (column > line->text.size()) return {};
  // The bytes differ when the item was read otherwise than it stands in the line, or runs on past
  // the line or past the part of it that was kept. What follows the column would then not be what
  // ended the item.
  if (line->text.compare(column, item.text.size(), item.text) != 0) return {};
  // The item is the line's bytes from `column`: what follows it there ended it.
  const std::string_view rest = std::string_view(line->text).substr(column + item.text.size());
  std::size_t spaces = 0;
  while (spaces < rest.size() && rest[spaces] == ' ') ++spaces;
  // Spaces that reach the end of the kept text are the line's last bytes only if the whole line
  // was kept. A text of kShownBytes bytes may have been cut in the middle of the spaces, with more
  // of the line after them, so it gets no hint.
  if (spaces == rest.size() && spaces != 0 && line->text.size() < LogSurvey::kShownBytes) {
    return "; the line ends in " + countOf(spaces, "space") + ", which the scan drops";
  }
  // Reached with or without spaces before the comma, as the scan drops those too.
  if (spaces < rest.size() && rest[spaces] == ',') return "; a comma in the line ends the item";
  return {};
}

void Check::reportConfig() {
  report_.heading("qtally.cfg");
  struct Path {
    int line;
    const char* what;
    // A reference into config_, which is not changed while the table is in use.
    const std::string& path;
    bool written;
  };
  const Path paths[] = {{kCallersLogLine, "the callers log", config_.callersLogPath, false},
                        {kAnsiBulletinLine, "the ANSI bulletin", config_.ansiBulletinPath, true},
                        {kMonoBulletinLine, "the mono bulletin", config_.monoBulletinPath, true}};
  for (const Path& p : paths) {
    // A missing bulletin is said to be created by the run only if no failure was foreseen for its
    // line. With a failure the text is just "does not exist", so it does not contradict the
    // failure reported below it.
    const bool creates = p.written && !(bulletinFailure_ && p.line == bulletinFailureLine_) &&
                         !(laterAnsiFailure_ && p.line == kAnsiBulletinLine);
    report_.fact("line " + std::to_string(p.line) + ", " + p.what + ": " + quotedVisible(p.path) +
                 " " + kindText(files_.fileSystem().kind(p.path), creates));
  }
  reportWrites();
  reportLeftovers();
  if (collision_) {
    report_.fact("a run stops here, before it touches a file: qtally: " + collision_->message());
  }
  // Tested before collision_, which is set for a refusal too. The other way round, a swapped or
  // oversized file would get the general warning about the callers log and qtally.cfg instead of
  // its own.
  if (refusal_) {
    report_.warning(Warning::kPaths, refusalWarning(*refusal_));
  } else if (collision_) {
    report_.warning(
        Warning::kPaths,
        "a bulletin path of qtally.cfg names the callers log or qtally.cfg itself, which a run "
        "refuses to overwrite: give each bulletin a path of its own");
  }
}

void Check::reportLeftovers() {
  // A run killed outright (SIGKILL, a power cut) leaves the new file it was
  // writing beside the bulletin or the tally file; no run uses it again.
  FileSystem& fs = files_.fileSystem();
  std::vector<std::string> targets;
  // The new file is written beside the file that a link leads to, so links are followed first; if
  // that fails, the path is searched as it is given. A target that both lines share goes in once,
  // or its leftovers would be listed and counted twice.
  for (const std::string* path : {&config_.ansiBulletinPath, &config_.monoBulletinPath}) {
    std::string target;
    if (fs.resolveLinks(*path, &target) != 0) target = *path;
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
      targets.push_back(target);
    }
  }
  targets.push_back(kTallyFile);
  std::vector<Sibling> left;
  for (const std::string& target : targets) {
    std::vector<Sibling> found;
    // Leftovers are a side matter: a directory that cannot be searched is passed over and does not
    // end the check.
    if (fs.findSiblings(target, &found) != 0) continue;
    left.insert(left.end(), found.begin(), found.end());
  }
  if (left.empty()) return;
  for (const Sibling& sibling : left) {
    report_.fact("left by a run that was killed: " + quotedVisible(sibling.path) + ", " +
                 ageText(sibling.ageSeconds) + " old");
  }
  // One warning covers them all and names the first; the facts above list each with its age. The
  // wording changes with the number, "it" for one file and "them" for more.
  report_.warning(Warning::kLeftovers,
                  countOf(left.size(), "file") + " left by runs that were killed (" +
                      (left.size() == 1 ? "" : "the first ") + quotedVisible(left.front().path) +
                      "): no run uses " + (left.size() == 1 ? "it" : "them") + " again; delete " +
                      (left.size() == 1 ? "it" : "them"));
}

void Check::reportLog() {
  report_.heading("callers log");
  report_.fact("size: " + countOf(survey_.bytes, "byte"));
  report_.fact("lines: " + withThousands(survey_.lines) +
               " (each ended by CR LF, by CR alone or by LF alone)");
  // The counts of the survey are summed up in one kind, which chooses the text. Only kCrLf and
  // kNone raise no warning; a log with CR alone raises one for the sake of other tools, although
  // its scan is not affected.
  const LineEnds ends = survey_.lineEnds();
  report_.fact("line ends: " + std::string(lineEndsName(ends)));
  switch (ends) {
    case LineEnds::kCrLf:
      break;
    case LineEnds::kLfOnly:
      report_.fact(
          "the scan ends a line at a CR only: it reads this log as one line, whose items run "
          "on over the LFs up to each comma, so no date stands where the scan looks for it");
      report_.warning(
          Warning::kLineEnds,
          "the log's lines end with LF only: qtally reads it as one line; convert it to CR LF "
          "line ends (unix2dos) or have the board write DOS text");
      break;
    case LineEnds::kCrOnly:
      report_.fact(
          "the scan ends a line at a CR alone as at CR LF: these line ends change nothing in it");
      report_.warning(
          Warning::kLineEnds,
          "the log's lines end with CR only: qtally reads them as CR LF lines, but other tools "
          "may not; CR LF is the line end a board writes");
      break;
    case LineEnds::kMixed:
      // The three counts are given only here, since for the other kinds at most one of them can
      // differ from 0.
      report_.fact(countOf(survey_.crLfEnds, "line end") + " CR LF, " +
                   withThousands(survey_.lfOnlyEnds) + " LF only, " +
                   withThousands(survey_.crOnlyEnds) + " CR only");
      report_.fact(
          "the scan ends a line at a CR only: a line that ends with LF alone runs on into the "
          "next one, and the dates of both are not where the scan looks for them");
      report_.warning(Warning::kLineEnds,
                      "the log's line ends are mixed: " + withThousands(survey_.lfOnlyEnds) +
                          " end with LF only, which qtally reads as part of the next line; convert "
                          "the log to CR LF line ends throughout");
      break;
    case LineEnds::kNone:
      report_.fact("the log has no line end: it is one line");
      break;
  }
}

void Check::reportEnd() {
  report_.heading("scan");
  const ScanEnd& end = trace_.end();
  // The bytes behind the one at which the scan ended: 1,000 bytes with the end at offset 899 leave
  // 100. The test keeps the unsigned subtraction from wrapping when the offset is at or past the
  // size.
  const std::uint64_t after = survey_.bytes > end.offset ? survey_.bytes - end.offset - 1 : 0;
  switch (end.kind) {
    case ScanEnd::Kind::kEndOfFile:
      report_.fact("ended: at the end of the file");
      return;
    case ScanEnd::Kind::kCtrlZ:
      report_.fact("ended: at a Ctrl-Z (byte 26) at byte offset " + withThousands(end.offset) +
                   ", " + lineAt(end.offset) + "; the " + countOf(after, "byte") +
                   " after it are not read");
      report_.warning(Warning::kScanEnd,
                      "the scan ends at the Ctrl-Z on " + lineAt(end.offset) + ", " +
                          countOf(after, "byte") +
                          " before the end of the file: remove that byte 26 from the log");
      return;
    case ScanEnd::Kind::kOpenQuote: {
      report_.fact(
          std::string("ended: ") + (end.atCtrlZ ? "at a Ctrl-Z" : "at the end of the file") +
          ", inside a quoted item: the double quote at " + lineAt(end.offset) + " (byte offset " +
          withThousands(end.offset) + ") opens an item that no double quote closes");
      // Two offsets matter in this case: end.offset is the quote that opens the item and
      // end.ctrlZOffset the byte that cuts it off.
      if (end.atCtrlZ) {
        report_.fact("that item, and the data, end at the Ctrl-Z (byte 26) at byte offset " +
                     withThousands(end.ctrlZOffset) + ", " + lineAt(end.ctrlZOffset));
      }
      // Counts from the byte after the quote up to the end of the data. With the quote at offset
      // 200, a log of 1,000 bytes gives 1,000 - 201 = 799, and a Ctrl-Z at offset 700 gives 700 -
      // 201 = 499. The minimum keeps the start within the log, so a quote that is the last byte
      // gives 0.
      const std::uint64_t inItem =
          (end.atCtrlZ ? end.ctrlZOffset : survey_.bytes) - std::min(end.offset + 1, survey_.bytes);
      report_.fact("the " + countOf(inItem, "byte") +
                   " after that quote are one item: at most one call date and one download "
                   "are taken from them");
      report_.warning(Warning::kScanEnd,
                      "the double quote on " + lineAt(end.offset) +
                          " opens an item that runs to the end of the log, so the scan reads no "
                          "line after it on its own: remove that double quote or close it");
      return;
    }
    case ScanEnd::Kind::kItemTooLong:
      report_.fact("ended: the scan fails at the item that begins at " + lineAt(end.offset) +
                   " (byte offset " + withThousands(end.offset) +
                   "): it is longer than 32,767 bytes");
      if (scanFailure_) report_.fact("a run fails there: qtally: " + scanFailure_->message());
      report_.warning(Warning::kScanEnd,
                      "the item that begins on " + lineAt(end.offset) +
                          " is too long for qtally, which stops the run there with exit status 1: "
                          "an item ends only at a comma or a CR");
      return;
  }
}

void Check::reportCalls() {
  report_.heading("calls");
  report_.fact("connection lines recognised: " + withThousands(trace_.calls()));
  // The position in kConnectionMarkers is also the trace's index for a marker, here and in
  // MisplacedDate, so both must go by the same table. Markers without a call are left out of the
  // list.
  for (std::size_t m = 0; m < kConnectionMarkers.size(); ++m) {
    if (trace_.callsAt(m) == 0) continue;
    report_.fact("  " + std::string(kConnectionMarkers[m].text) + ": " +
                 withThousands(trace_.callsAt(m)));
  }
  const auto dated = [](const ScanTrace::Call& call) {
    return call.logDate.empty() ? std::string("with no date") : "dated " + call.logDate;
  };
  // One test guards both calls, which relies on the trace having a last call whenever it has a
  // first one.
  if (trace_.firstCall()) {
    report_.fact("first call: " + lineAt(trace_.firstCall()->item.offset) + ", " +
                 dated(*trace_.firstCall()));
    report_.fact("last call: " + lineAt(trace_.lastCall()->item.offset) + ", " +
                 dated(*trace_.lastCall()));
  }
  // These are the bytes the scanner took from a fixed place in the item, which need not be a date.
  // They are therefore shown quoted, unlike the dates the trace found by looking for one.
  report_.fact("the date the run takes for the last call: " +
               (callDate_.empty() ? std::string("none (an empty date counts as today's)")
                                  : quotedVisible(callDate_)));
  report_.fact("today: " + todayKey_);
  report_.fact(std::string("downloads after the last call count as today's: ") +
               (isTodays(callDate_, todayKey_) ? "yes" : "no"));
  // lastReset is read without a test of its own here, so it must be set whenever resets() is not
  // 0.
  if (trace_.resets() != 0) {
    report_.fact(
        "count set back to 0 by a download of another date: " + countOf(trace_.resets(), "time") +
        ", the last at " + lineAt(trace_.lastReset()->offset) + " (it dropped " +
        countText(trace_.lastResetDropped()) + ")");
  } else {
    report_.fact("count set back to 0 by a download of another date: never");
  }

  if (trace_.misplacedDates() != 0) {
    report_.fact("connection lines whose date is not where the scan takes it: " +
                 withThousands(trace_.misplacedDates()));
    for (const ScanTrace::MisplacedDate& m : trace_.misplaced()) {
      const ConnectionMarker& marker = kConnectionMarkers[m.call.marker];
      std::string text = lineAt(m.call.item.offset) + ": '" + std::string(marker.text) +
                         "' takes the date " + std::to_string(marker.tailWidth) +
                         " bytes before the item's end, ";
      // A distance of 0 means that no date was found in the item. Otherwise the two distances can
      // be compared: "takes the date 39 bytes before the item's end, the date ... stands 42 before
      // it" says that 3 bytes too many follow the date.
      text += m.fromEnd == 0 ? std::string("but the item holds no date")
                             : "the date " + m.call.logDate + " stands " +
                                   std::to_string(m.fromEnd) + " before it";
      text += "; the run reads " + quotedVisible(m.call.callDate);
      text += hintFor(m.call.item);
      report_.fact(text);
      report_.fact("  item: " + quotedVisible(m.call.item.text));
    }
    const bool one = trace_.misplacedDates() == 1;
    // The warning gives the full number but points at one line, the front of the kept list. That
    // list must therefore hold an entry whenever misplacedDates() is not 0.
    report_.warning(
        Warning::kDates,
        countOf(trace_.misplacedDates(), "connection line") + " (" + (one ? "" : "the first ") +
            "on " + lineAt(trace_.misplaced().front().call.item.offset) + ") " +
            (one ? "has its" : "have their") +
            " date where the scan does not take it: the date must begin 39 "
            "bytes (four-digit speeds) or 40 bytes (five-digit speeds) before the end of "
            "the line, trailing spaces left out, and no comma may follow it");
  }
  if (survey_.lookAlikeLines != 0) {
    report_.fact("lines that look like calls but hold no speed the scan knows: " +
                 withThousands(survey_.lookAlikeLines));
    for (const LookAlikeLine& look : survey_.lookAlikes) {
      report_.fact("line " + withThousands(look.line) + ": " + quotedVisible(look.text));
    }
  }
  // One warning for each unknown speed, not for each line, with the first line as the place to
  // look.
  for (const UnknownSpeed& speed : survey_.unknownSpeeds) {
    report_.warning(Warning::kSpeeds,
                    "the speed " + quotedVisible("at " + speed.speed) + " on " +
                        countOf(speed.lines, "line") + " (the first is line " +
                        withThousands(speed.firstLine) +
                        ") is no connection marker: those calls are not seen, and their downloads "
                        "count for the call before them");
  }
  // Lines already covered by a warning for their speed are taken off: 10 look-alike lines with
  // unknown speeds on 4 and 3 of them leave 3 that show no speed at all. The minimum keeps the
  // unsigned subtraction from going below 0.
  const std::uint64_t noSpeed = [&] {
    std::uint64_t withSpeed = 0;
    for (const UnknownSpeed& speed : survey_.unknownSpeeds) withSpeed += speed.lines;
    return survey_.lookAlikeLines - std::min(withSpeed, survey_.lookAlikeLines);
  }();
  if (noSpeed != 0) {
    report_.warning(Warning::kDates,
                    countOf(noSpeed, "line") +
                        " hold a date and \"Connected\" but no speed the scan knows ('at 1200' to "
                        "'at 57600'): no call date is taken from them");
  }
}

void Check::reportDownloads(const CheckFindings& findings) {
  report_.heading("today's downloads");
  report_.fact("the count a run shows: " + countText(findings.todayCount));
  // After a reset the run's count covers only the downloads since then, so the trace's number,
  // which goes on across resets, is given beside it.
  if (trace_.resets() != 0) {
    report_.fact("downloads counted as today's before and after the count was set back: " +
                 withThousands(trace_.todaysDownloads()));
  }
  report_.fact("names extracted: " + withThousands(findings.namesExtracted));
  // With a count of 0 no tally was built, and "names distinct: 0" would seem to contradict the
  // names extracted above.
  if (findings.todayCount != 0) {
    report_.fact("names distinct: " + withThousands(findings.tally.size()));
  }
  report_.fact("downloads that gave no name: " + withThousands(trace_.unnamedDownloads()));
  if (trace_.namesEmpty() != 0) {
    report_.fact("downloads that gave an empty name: " + withThousands(trace_.namesEmpty()));
  }
  for (const ScanTrace::Unnamed& u : trace_.unnamed()) {
    report_.fact(lineAt(u.item.offset) + ": " + std::string(reasonText(u.reason)) + ": " +
                 quotedVisible(u.item.text));
  }
}

void Check::reportBulletins(const CheckFindings& findings) {
  report_.heading("bulletins");
  // Each of these stops a run before its first bulletin, so there are no rows to describe.
  if (scanFailure_ || collision_ || resetFailure_) {
    report_.fact("none: a run fails and writes no bulletin");
    return;
  }
  // Unlike the failures above, this one does not end the section: the rows that follow show what
  // the bulletins would hold once the path is mended.
  if (bulletinFailure_) {
    report_.fact(bulletinFailureLine_ == kMonoBulletinLine
                     ? "none: a run fails at the mono bulletin, the first it writes"
                     : "the mono bulletin only: a run fails at the ANSI bulletin, written second");
  }
  if (findings.todayCount == 0) {
    report_.fact("no downloads: both bulletins would show the \"No Downloads Yet\" box");
    return;
  }
  std::string ranked = "ranked, with " + countOf(findings.rows.size(), "row");
  if (findings.thinningPasses == 0) {
    ranked += "; no thinning";
  } else {
    // The names dropped are the full tally less the rows that are left: 130 names and 120 rows
    // give 10.
    ranked += " after " + withThousands(findings.thinningPasses) + " thinning pass" +
              (findings.thinningPasses == 1 ? "" : "es") + " (" +
              countOf(findings.tally.size() - findings.rows.size(), "name") + " dropped)";
  }
  report_.fact(ranked);
  if (const std::size_t left = findings.rows.size() - findings.listed.size(); left != 0) {
    report_.fact("rows the bulletins list: " + withThousands(findings.listed.size()) + "; " +
                 countOf(left, "row") + " left out, whose name begins with a control byte");
  }
  // Rows are numbered among the listed ones, so a row left out takes no number.
  for (std::size_t i = 0; i < findings.listed.size() && i < kShownRows; ++i) {
    const DisplayRow& row = findings.listed[i];
    std::string shown = std::string(row.name.view()) + " " + std::string(row.count.view());
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    // The name comes straight from the row and may hold control bytes after its first byte, so the
    // bytes are made visible before they are printed.
    report_.fact("row " + std::to_string(i + 1) + ": " + visibleBytes(shown));
  }
  if (findings.listed.size() > kShownRows) {
    report_.fact("... and " + countOf(findings.listed.size() - kShownRows, "more row"));
  }
  if (trace_.resets() != 0) {
    // The reset sets the count back, but the download list keeps the names
    // of the downloads before it.
    const Count kept = static_cast<Count>(findings.thinningPasses + 1);
    std::uint64_t ranked = 0;
    for (const auto& [name, count] : findings.tally) {
      // Adds up the names that thinning kept. With one pass the threshold is 2, so counts of 5, 3
      // and 1 give 8. The tally is used because a row holds its count as text.
      if (count >= kept) ranked += static_cast<std::uint64_t>(count);
    }
    report_.fact(
        "the count was set back by a download of another date, but the bulletins list the "
        "downloads before it too: their rows count " +
        countOf(ranked, "download") + " against the count of " + countText(findings.todayCount));
  }

  // Names that differ in case only are counted apart.
  std::map<std::string, std::vector<std::size_t>> byUpper;
  // Grouping by the upper-case form brings the spellings of a name together. The map is ordered,
  // so the warnings come in the same order on each check of the same log, and the indexes in a
  // group keep the order of the tally.
  for (std::size_t i = 0; i < findings.tally.size(); ++i) {
    byUpper[upperCase(findings.tally[i].first)].push_back(i);
  }
  std::size_t variants = 0;
  for (const auto& [upper, indexes] : byUpper) {
    if (indexes.size() < 2) continue;
    // Counts the group before it is skipped, so that the number of groups not shown is known after
    // the loop.
    if (++variants > kShownVariants) continue;
    std::string names;
    std::string counts;
    // Three spellings are joined as "'A', 'B' and 'C'", and their counts in the same order, as "1
    // and 2 and 3".
    for (std::size_t k = 0; k < indexes.size(); ++k) {
      names += (k == 0                    ? ""
                : k + 1 == indexes.size() ? " and "
                                          : ", ") +
               quotedVisible(findings.tally[indexes[k]].first);
      counts += (k == 0 ? "" : " and ") + countText(findings.tally[indexes[k]].second);
    }
    names += " differ in case only and are counted apart (";
    names += counts;
    names += "): qtally tells names by their bytes; have the board log one spelling";
    report_.warning(Warning::kNames, names);
  }
  if (variants > kShownVariants) {
    report_.warning(Warning::kNames, countOf(variants - kShownVariants, "more name") +
                                         " in several cases are counted apart");
  }

  // The names that thinning keeps are those whose count reaches the threshold.
  const Count kept = static_cast<Count>(findings.thinningPasses + 1);
  std::size_t cut = 0;
  std::string firstCut;
  for (const auto& [name, count] : findings.tally) {
    // A name that thinning dropped is on no bulletin, so it is not warned about however long it
    // is. Sizes are in bytes, and a name of exactly 12 fits.
    if (name.size() > kBulletinNameBytes && count >= kept) {
      if (cut++ == 0) firstCut = name;
    }
  }
  if (cut != 0) {
    report_.warning(Warning::kNames, countOf(cut, "name") + " longer than 12 characters " +
                                         (cut == 1 ? "is" : "are") +
                                         " cut to 12 in the bulletin: " + quotedVisible(firstCut) +
                                         " shows as " +
                                         quotedVisible(firstCut.substr(0, kBulletinNameBytes)));
  }
}

void Check::reportWrites() {
  if (resetFailure_) {
    std::string directory = "the board directory";
    // The path is added because the work files are made in the current directory, which may not be
    // the one the user had in mind.
    if (std::string path; files_.fileSystem().currentDirectory(&path) == 0) {
      directory += " " + quoted(path);
    }
    report_.fact("the work files file1.dat to file5.dat: a run fails as it makes them: qtally: " +
                 resetFailure_->message());
    report_.warning(Warning::kWrites, "a run cannot make its work files in " + directory + " (" +
                                          resetFailure_->reason +
                                          "): run qtally as the board's user, from the board "
                                          "directory, where that user may write");
  }
  // Serves both bulletins: the line number chooses the path and the wording, and `when` begins the
  // fact, as the ANSI bulletin may fail only after the mono one is mended.
  const auto reportBulletin = [&](int line, const Failure& failure, const char* when) {
    const bool mono = line == kMonoBulletinLine;
    const std::string& path = mono ? config_.monoBulletinPath : config_.ansiBulletinPath;
    const std::string what = mono ? "the mono bulletin" : "the ANSI bulletin";
    report_.fact(std::string(when) + what + ": qtally: " + failure.message());
    report_.warning(Warning::kWrites, "qtally.cfg line " + std::to_string(line) + ", " + what +
                                          " " + quotedVisible(path) + ": a run cannot write it (" +
                                          failure.reason +
                                          "): " + writeAdvice(path, failure.reason));
  };
  if (bulletinFailure_) {
    reportBulletin(bulletinFailureLine_, *bulletinFailure_, "a run fails as it writes ");
  }
  // Set only together with bulletinFailure_, which then belongs to the mono bulletin, so this fact
  // follows the one above.
  if (laterAnsiFailure_) {
    reportBulletin(kAnsiBulletinLine, *laterAnsiFailure_,
                   "once the mono bulletin is mended, a run fails as it writes ");
  }
}

// Gives the first reason that applies, so the order of the tests is the order in which a run would
// stop, and the texts further down may rely on the earlier tests having failed.
std::string Check::verdict(const CheckFindings& findings) const {
  if (collision_) return "no downloads today: a run fails at once: " + collision_->message();
  // A failure to make the work files comes before the scan in a run, so with both foreseen the
  // scan's is passed over and the next test reports the other.
  if (scanFailure_ && !resetFailure_) {
    return "no downloads today: a run fails in the scan at " + lineAt(trace_.end().offset) + ": " +
           scanFailure_->reason;
  }
  // Of the failures that firstFailure knows, the work files and the bulletins are left here. What
  // was found today is still told, since the log itself could be read.
  if (const std::optional<Failure>& failure = firstFailure()) {
    const std::string found =
        findings.todayCount != 0
            ? "today has " + countOf(static_cast<std::uint64_t>(findings.todayCount), "download") +
                  " of " + countOf(findings.tally.size(), "name")
            : std::string("no downloads today");
    return found + ", but a run fails at once: " + failure->message();
  }
  if (findings.todayCount != 0) {
    return "today has " + countOf(static_cast<std::uint64_t>(findings.todayCount), "download") +
           " of " + countOf(findings.tally.size(), "name") + "; the bulletins would list " +
           withThousands(findings.listed.size());
  }
  std::string why;
  // The date is tried first, because downloads after a call of another day do not count as
  // today's. Past this test the last call counts as today's, which the last text says outright.
  if (!isTodays(callDate_, todayKey_)) {
    // A whole date is shown bare. Anything else is quoted and marked as the scan's reading, so
    // that the reader looks at the place of the date in the line rather than at the date.
    const bool whole = isWholeLogDate(callDate_);
    why = "the last call in the log is dated " + (whole ? callDate_ : quotedVisible(callDate_)) +
          (whole ? "" : " as the scan reads it") + ", today is " + todayKey_;
  } else if (trace_.resets() != 0 && trace_.lastReset()) {
    why = "a download of another date at " + lineAt(trace_.lastReset()->offset) +
          " set the count back to 0, and no download of today follows it";
  } else if (trace_.calls() == 0) {
    why = "the log holds no connection line the scan knows and no download";
  } else {
    why = "no \"Downloaded file:\" line follows the last call, which is today's";
  }
  return "no downloads today: " + why;
}

}  // namespace

// The status tells whether the report could be made and printed, not whether a run would succeed:
// a report that foretells a failing run still returns 0. `findings` may be null.
int runCheck(FileSystem& fs, const Clock& clock, std::ostream& out, std::ostream& errors,
             CheckFindings* findings) {
  std::string report;
  CheckFindings found;
  // The report is complete before any of it is printed, so a Failure halfway leaves `out`
  // untouched and gives a single message on `errors`.
  const std::optional<Failure> failure = catchFailure([&] {
    Check check(fs, clock);
    report = check.run(found);
  });
  if (failure) {
    errors << "qtally: " << failure->message() << '\n';
    errors.flush();
    return 1;
  }
  out << report;
  out.flush();
  // Handed over before the stream is tested, so the caller has the findings even when the report
  // could not be printed. After a Failure they are left as they were.
  if (findings) *findings = std::move(found);
  // Tested after the flush, as an error such as a full disk may show only when the buffered text
  // is written out.
  if (!out) {
    errors << "qtally: cannot write the report to standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace qtally
