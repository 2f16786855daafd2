#include "run/run_driver.h"

#include <exception>
#include <new>
#include <optional>
#include <ostream>

#include "base/civil_date.h"
#include "base/failure.h"
#include "bulletins/ansi_bulletin.h"
#include "bulletins/mono_bulletin.h"
#include "files/file_system.h"
#include "records/work_files.h"
#include "run/console.h"
#include "scan/call_date.h"
#include "scan/log_scanner.h"
#include "tally/ranker.h"
#include "tally/tally_builder.h"
#include "tally/thinner.h"

namespace qtally {

RunDriver::RunDriver(FileSystem& fs, Console& console, const Clock& clock, std::ostream& errors)
    : fs_(fs), files_(fs_), console_(console), clock_(clock), errors_(errors), screen_(console) {}

int RunDriver::run() {
  std::optional<Failure> failure;
  try {
    runPhases();
  } catch (Failure& f) {
    failure = std::move(f);
  } catch (const std::bad_alloc&) {
    failure = Failure{"out of memory", ""};
  } catch (const std::exception& e) {
    failure = Failure{"internal error", e.what()};
  }
  // End of run. Readers and writers still open when a failure struck were
  // closed, their buffered output written, as the failure left the phases; a
  // failure met there is reported when nothing failed before it.
  if (std::optional<Failure> closing = files_.takeCloseFailure(); closing && !failure) {
    failure = std::move(closing);
  }
  if (!failure) return 0;
  errors_ << "qtally: " << failure->message() << '\n';
  errors_.flush();
  return 1;
}

void RunDriver::runPhases() {
  screen_.begin();
  keepThreshold_ = 1;
  config_ = readRunConfig(files_);
  screen_.showTitle();
  resetWorkFiles(files_, clock_);
  screen_.showAnalyzing();
  todayKey_ = todayKeyFor(clock_.today());
  // A device or pipe named as the log could give data for ever or block the
  // open, and has no size to read it to.
  if (files_.fileSystem().kind(config_.callersLogPath) == FileKind::kOther) {
    fail("cannot read " + config_.callersLogPath, "it is not a regular file");
  }
  LogScanner scanner(files_, [this](Count count) { screen_.showTodayCount(count); });
  scanner.scan(config_.callersLogPath, todayKey_);
  todayCount_ = scanner.todayCount();
  if (todayCount_ == 0) {
    writeNoDownloadsBulletins();
  } else {
    tallyAndWriteRankedBulletins();
  }
}

void RunDriver::writeNoDownloadsBulletins() {
  screen_.showCreatingNoDownloads();
  mono_bulletin::writeNoDownloads(files_, config_.monoBulletinPath);
  ansi_bulletin::writeNoDownloads(files_, config_.ansiBulletinPath);
  // The work files stay: a download list written during the scan is removed
  // by the next run's reset.
}

void RunDriver::tallyAndWriteRankedBulletins() {
  TallyBuilder tally(files_);
  tally.buildUniqueList();
  screen_.showSortingInformation();
  tally.buildTally();
  Thinner thinner(files_, keepThreshold_);
  thinner.thinWhileOverLimit([this] { screen_.showThinning(); });
  Ranker ranker(files_);
  const DisplayRows rows = ranker.rank();
  screen_.showCreating();
  mono_bulletin::writeRanked(files_, config_.monoBulletinPath, rows);
  ansi_bulletin::writeRanked(files_, config_.ansiBulletinPath, rows);
  removeWorkFiles(files_, tally.downloadListExisted());
}

}  // namespace qtally
