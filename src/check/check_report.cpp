#include "check/check_report.h"

#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "base/civil_date.h"
#include "base/failure.h"
#include "check/log_survey.h"
#include "check/report_text.h"
#include "files/file_system.h"
#include "files/file_table.h"
#include "files/opened_size_file_system.h"
#include "files/read_through_file_system.h"
#include "records/record_reader.h"
#include "records/work_files.h"
#include "run/run_config.h"
#include "scan/call_date.h"
#include "scan/log_scanner.h"
#include "tally/ranker.h"
#include "tally/tally_builder.h"
#include "tally/thinner.h"

namespace qtally {
namespace {

// How many ranked rows the report shows.
constexpr std::size_t kShownRows = 10;
// The widest name a bulletin shows: the ranked name field.
constexpr std::size_t kBulletinNameBytes = 12;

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

std::string countText(Count count) { return withThousands(static_cast<std::uint64_t>(count)); }

// The report as it is made, line by line.
class Report {
 public:
  void heading(std::string_view title) { text_.append(title).append("\n"); }
  void fact(std::string_view line) { text_.append("  ").append(line).append("\n"); }
  void warning(std::string_view line) { warnings_.append("warning: ").append(line).append("\n"); }
  // The whole report: the sections, the warnings and the verdict.
  std::string finish(std::string_view verdict) const {
    return text_ + warnings_ + "verdict: " + std::string(verdict) + "\n";
  }

 private:
  std::string text_;
  std::string warnings_;
};

class Check {
 public:
  Check(FileSystem& fs, const Clock& clock) : fs_(fs), files_(fs_), clock_(clock) {}

  std::string run(CheckFindings& findings);

 private:
  void reportConfig();
  void reportLog(const LogSurvey& survey);
  void scanAndTally(CheckFindings& findings);
  void reportBulletins(const CheckFindings& findings);
  std::string verdict(const CheckFindings& findings) const;

  OpenedSizeFileSystem fs_;  // the log is read as it stood when opened, as by a run
  FileTable files_;
  const Clock& clock_;
  Report report_;
  RunConfig config_;
  std::string todayKey_;
  std::string callDate_;
};

std::string Check::run(CheckFindings& findings) {
  config_ = readRunConfig(files_);
  todayKey_ = todayKeyFor(clock_.today());
  reportConfig();
  // As a run would: a device or pipe named as the log has no end to read to.
  if (files_.fileSystem().kind(config_.callersLogPath) == FileKind::kOther) {
    fail("cannot read " + config_.callersLogPath, "it is not a regular file");
  }
  scanAndTally(findings);
  const LogSurvey survey = surveyLog(files_.fileSystem(), config_.callersLogPath, {});
  reportLog(survey);
  reportBulletins(findings);
  return report_.finish(verdict(findings));
}

void Check::reportConfig() {
  report_.heading("qtally.cfg");
  struct Path {
    int line;
    const char* what;
    const std::string& path;
    bool written;
  };
  const Path paths[] = {{3, "the callers log", config_.callersLogPath, false},
                        {4, "the ANSI bulletin", config_.ansiBulletinPath, true},
                        {5, "the mono bulletin", config_.monoBulletinPath, true}};
  for (const Path& p : paths) {
    report_.fact("line " + std::to_string(p.line) + ", " + p.what + ": " + quoted(p.path) + " " +
                 kindText(files_.fileSystem().kind(p.path), p.written));
  }
}

void Check::reportLog(const LogSurvey& survey) {
  report_.heading("callers log");
  report_.fact("size: " + countOf(survey.bytes, "byte"));
  report_.fact("lines: " + withThousands(survey.lines) +
               " (each ended by CR LF, by CR alone or by LF alone)");
  const LineEnds ends = survey.lineEnds();
  report_.fact("line ends: " + std::string(lineEndsName(ends)));
  switch (ends) {
    case LineEnds::kCrLf:
      break;
    case LineEnds::kLfOnly:
      report_.fact(
          "the scan ends a line at a CR only: it reads this log as one line, whose items run "
          "on over the LFs up to each comma, so no date stands where the scan looks for it");
      report_.warning(
          "the log's lines end with LF only: qtally reads it as one line; convert it to CR LF "
          "line ends (unix2dos) or have the board write DOS text");
      break;
    case LineEnds::kCrOnly:
      report_.fact(
          "the scan ends a line at a CR alone as at CR LF: these line ends change nothing in it");
      report_.warning(
          "the log's lines end with CR only: qtally reads them as CR LF lines, but other tools "
          "may not; CR LF is the line end a board writes");
      break;
    case LineEnds::kMixed:
      report_.fact(countOf(survey.crLfEnds, "line end") + " CR LF, " +
                   withThousands(survey.lfOnlyEnds) + " LF only, " +
                   withThousands(survey.crOnlyEnds) + " CR only");
      report_.fact(
          "the scan ends a line at a CR only: a line that ends with LF alone runs on into the "
          "next one, and the dates of both are not where the scan looks for them");
      report_.warning(
          "the log's line ends are mixed: " + withThousands(survey.lfOnlyEnds) +
          " end with LF only, which qtally reads as part of the next line; convert the log to "
          "CR LF line ends throughout");
      break;
    case LineEnds::kNone:
      report_.fact("the log has no line end: it is one line");
      break;
  }
  for (const UnknownSpeed& speed : survey.unknownSpeeds) {
    report_.warning("the speed " + quoted("at " + speed.speed) + " on " +
                    countOf(speed.lines, "line") + " (the first is line " +
                    withThousands(speed.firstLine) +
                    ") is no connection marker: those calls are not seen, and their downloads "
                    "count for the call before them");
  }
  if (survey.lookAlikeLines != 0) {
    report_.fact("lines that look like calls but hold no connection marker: " +
                 withThousands(survey.lookAlikeLines));
    for (const LookAlikeLine& look : survey.lookAlikes) {
      report_.fact("line " + withThousands(look.line) + ": " + quoted(look.text));
    }
    report_.warning(countOf(survey.lookAlikeLines, "line") +
                    " hold a date and look like connection lines, but hold no speed the scan "
                    "knows ('at 1200' to 'at 57600'): no call date is taken from them");
  }
}

void Check::scanAndTally(CheckFindings& findings) {
  // The run's own scan and tally on a file system in which only the log is
  // read from disk: the work files live in memory and vanish with it.
  ReadThroughFileSystem memory(files_.fileSystem(), {config_.callersLogPath});
  FileTable files(memory);
  LogScanner scanner(files, nullptr);
  scanner.scan(config_.callersLogPath, todayKey_);
  findings.todayCount = scanner.todayCount();
  callDate_ = scanner.callDate();
  if (findings.todayCount == 0) return;
  if (memory.memory().exists(kDownloadList)) {
    RecordReader list(files, kDownloadList);
    while (!list.atEnd()) {
      list.readItem();
      ++findings.namesExtracted;
    }
    list.close();
  }
  TallyBuilder tally(files);
  tally.buildUniqueList();
  tally.buildTally();
  {
    RecordReader records(files, kTallyFile);
    while (!records.atEnd()) {
      std::string name = records.readItem();
      const Count count = records.readNumber();
      findings.tally.emplace_back(std::move(name), count);
    }
    records.close();
  }
  Count keepThreshold = 1;
  Thinner thinner(files, keepThreshold);
  thinner.thinWhileOverLimit({});
  findings.thinningPasses = static_cast<std::size_t>(keepThreshold) - 1;
  Ranker ranker(files);
  findings.rows = ranker.rank();
}

void Check::reportBulletins(const CheckFindings& findings) {
  report_.heading("bulletins");
  if (findings.todayCount == 0) {
    report_.fact("no downloads: both bulletins would show the \"No Downloads Yet\" box");
    return;
  }
  std::string ranked = "ranked, with " + countOf(findings.rows.size(), "row");
  if (findings.thinningPasses == 0) {
    ranked += "; no thinning";
  } else {
    ranked += " after " + countOf(findings.thinningPasses, "thinning pass") + " (" +
              countOf(findings.tally.size() - findings.rows.size(), "name") + " dropped)";
  }
  report_.fact(ranked);
  for (std::size_t i = 0; i < findings.rows.size() && i < kShownRows; ++i) {
    const DisplayRow& row = findings.rows[i];
    std::string shown = std::string(row.name.view()) + " " + std::string(row.count.view());
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    report_.fact("row " + std::to_string(i + 1) + ": " + visibleBytes(shown));
  }
  std::size_t cut = 0;
  std::string firstCut;
  // The names that thinning keeps: those whose count reaches the threshold.
  const Count kept = static_cast<Count>(findings.thinningPasses + 1);
  for (const auto& [name, count] : findings.tally) {
    if (name.size() > kBulletinNameBytes && count >= kept) {
      if (cut++ == 0) firstCut = name;
    }
  }
  if (cut != 0) {
    report_.warning(countOf(cut, "name") + " longer than 12 characters " +
                    (cut == 1 ? "is" : "are") + " cut to 12 in the bulletin: " + quoted(firstCut) +
                    " shows as " + quoted(firstCut.substr(0, kBulletinNameBytes)));
  }
}

std::string Check::verdict(const CheckFindings& findings) const {
  if (findings.todayCount != 0) {
    return "today has " + countText(findings.todayCount) + " downloads of " +
           countOf(findings.tally.size(), "name") + "; the bulletins would list " +
           withThousands(findings.rows.size());
  }
  std::string why =
      "the last call in the log is dated " + quoted(callDate_) + ", today is " + todayKey_;
  return "no downloads today: " + why;
}

}  // namespace

int runCheck(FileSystem& fs, const Clock& clock, std::ostream& out, std::ostream& errors,
             CheckFindings* findings) {
  std::optional<Failure> failure;
  std::string report;
  CheckFindings found;
  try {
    Check check(fs, clock);
    report = check.run(found);
  } catch (Failure& f) {
    failure = std::move(f);
  } catch (const std::bad_alloc&) {
    failure = Failure{"out of memory", ""};
  } catch (const std::exception& e) {
    failure = Failure{"internal error", e.what()};
  }
  if (failure) {
    errors << "qtally: " << failure->message() << '\n';
    errors.flush();
    return 1;
  }
  out << report;
  out.flush();
  if (findings) *findings = std::move(found);
  if (!out) {
    errors << "qtally: cannot write the report: " << errorText(EIO) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace qtally
