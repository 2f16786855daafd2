#include "run/run_driver.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>

#include "base/civil_date.h"
#include "base/failure.h"
#include "bulletins/ansi_bulletin.h"
#include "bulletins/mono_bulletin.h"
#include "files/file_lock.h"
#include "files/file_system.h"
#include "records/work_files.h"
#include "run/bulletin_guard.h"
#include "run/console.h"
#include "run/path_collision.h"
#include "run/run_warnings.h"
#include "scan/call_date.h"
#include "scan/log_scanner.h"
#include "tally/ranker.h"
#include "tally/tally_builder.h"
#include "tally/thinner.h"

namespace qtally {

RunDriver::RunDriver(FileSystem& fs, Console& console, const Clock& clock, std::ostream& errors,
                     RunOutputs outputs)
    : fs_(fs),
      files_(fs_),
      console_(console),
      clock_(clock),
      errors_(errors),
      outputs_(outputs),
      screen_(console, outputs.screenIsTerminal ? StatusScreen::RunningCount::kEvery
                                                : StatusScreen::RunningCount::kOnce) {}

int RunDriver::run() {
  std::optional<Failure> failure = catchFailure([this] { runPhases(); });
  // End of run. Readers and writers still open when a failure struck were
  // closed, their buffered output written, as the failure left the phases; a
  // failure met there is reported when nothing failed before it.
  if (std::optional<Failure> closing = files_.takeCloseFailure(); closing && !failure) {
    failure = std::move(closing);
  }
  // A failure in the scan leaves the count as the downloads before it left it.
  screen_.showKeptCount();
  console_.restore();
  if (failure) {
    errors_ << "qtally: " << failure->message() << '\n';
  } else {
    errors_ << runWarnings(
        {&config_, &scanNotes_, todayCount_, console_.failed(), console_.failureError()});
  }
  errors_.flush();
  lock_.reset();
  return failure ? 1 : 0;
}

void RunDriver::runPhases() {
  // The wait for another run comes before the first drawing, so that a
  // waiting run shows nothing; its failure is reported on a cleared screen
  // like any failure with qtally.cfg.
  lockDirectory();
  screen_.begin();
  keepThreshold_ = 1;
  if (!lock_) failToLock();
  config_ = readRunConfig(files_);
  files_.nameFile(config_.callersLogPath, describeCallersLog(config_));
  nameWorkFiles();
  if (std::optional<Failure> collision = findPathCollision(fs_, config_)) throw *collision;
  if (std::optional<BulletinRefusal> refusal = findBulletinRefusal(fs_, config_)) {
    throw refusal->failure;
  }
  screen_.showTitle();
  resetWorkFiles(files_, clock_);
  screen_.showAnalyzing();
  todayKey_ = todayKeyFor(clock_.today());
  // A device or pipe named as the log could give data for ever or block the
  // open, and has no size to read it to.
  if (files_.fileSystem().kind(config_.callersLogPath) == FileKind::kOther) {
    fail("cannot read " + files_.describe(config_.callersLogPath), "it is not a regular file");
  }
  LogScanner scanner(
      files_, [this](Count count) { screen_.showTodayCount(count); }, kLogBufferSize,
      ScanSplit::forThisMachine());
  // A count that is only kept needs no call for each download.
  if (!screen_.drawsEveryCount()) {
    scanner.showCountsInRuns(
        [this](Count first, Count last) { screen_.keepTodayCounts(first, last); });
  }
  scanner.scan(config_.callersLogPath, todayKey_);
  todayCount_ = scanner.todayCount();
  scanNotes_ = scanner.notes();
  screen_.showKeptCount();
  if (todayCount_ == 0) {
    writeNoDownloadsBulletins();
  } else {
    tallyAndWriteRankedBulletins();
  }
}

void RunDriver::lockDirectory() {
  // Someone at a terminal would take a silent wait for a hang; a run from
  // cron or a board's event waits silently.
  const auto tell = [this] {
    errors_ << "qtally: waiting for another run in this directory (up to " << kLockWaitSeconds
            << " s)\n";
    errors_.flush();
  };
  lockError_ = lockWithin(fs_, kConfigFileName, kLockWaitSeconds, &lock_,
                          outputs_.errorsAreTerminal ? std::function<void()>(tell) : nullptr);
}

void RunDriver::failToLock() {
  const std::string what = "cannot lock " + quoted(kConfigFileName);
  if (lockError_ == EWOULDBLOCK) {
    fail(what, "another run has held it for " + std::to_string(kLockWaitSeconds) + " s");
  }
  if (lockError_ == ENOENT) {
    // A timed event's current directory is often not the board's.
    std::string directory;
    std::string where = quoted(kConfigFileName);
    if (fs_.currentDirectory(&directory) == 0) where += " in " + quoted(directory);
    failWithError("cannot open " + where, lockError_);
  }
  failWithError(what, lockError_);
}

void RunDriver::nameWorkFiles() {
  for (const char* name : kWorkFiles) files_.nameFile(name, describeWorkFile(fs_, name));
}

void RunDriver::writeNoDownloadsBulletins() {
  screen_.showCreatingNoDownloads();
  // Each bulletin is named just before it is written: both lines of
  // qtally.cfg may name one file.
  files_.nameFile(config_.monoBulletinPath, describeMonoBulletin(config_));
  mono_bulletin::writeNoDownloads(files_, config_.monoBulletinPath);
  files_.nameFile(config_.ansiBulletinPath, describeAnsiBulletin(config_));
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
  files_.nameFile(config_.monoBulletinPath, describeMonoBulletin(config_));
  mono_bulletin::writeRanked(files_, config_.monoBulletinPath, rows);
  files_.nameFile(config_.ansiBulletinPath, describeAnsiBulletin(config_));
  ansi_bulletin::writeRanked(files_, config_.ansiBulletinPath, rows);
  removeWorkFiles(files_, tally.downloadListExisted());
}

}  // namespace qtally
