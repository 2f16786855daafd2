#ifndef QTALLY_RUN_RUN_DRIVER_H_
#define QTALLY_RUN_RUN_DRIVER_H_

#include <iosfwd>
#include <memory>
#include <string>

#include "files/file_table.h"
#include "files/opened_size_file_system.h"
#include "records/number_text.h"
#include "run/run_config.h"
#include "run/status_screen.h"
#include "scan/scan_observer.h"

namespace qtally {

class Clock;
class Console;
class FileLock;
class FileSystem;

// How long a run waits for another run in the same directory to end.
inline constexpr int kLockWaitSeconds = 120;

// Where a run's output goes, as the program finds its standard streams.
struct RunOutputs {
  // Standard output is a terminal; otherwise (a file, a pipe) the running
  // count is drawn once, at its end.
  bool screenIsTerminal = true;
  // Standard error is a terminal: someone watches, and a run that waits for
  // another run's lock says so once.
  bool errorsAreTerminal = false;
};

// The whole run, phase by phase: configuration, title, work-file reset, the
// scan of the callers log, then either the no-downloads bulletins or the
// tally, thinning, ranking and both ranked bulletins. Holds the run-wide
// values. A run holds qtally.cfg locked from before it first draws until it
// ends, so that runs in one directory take turns: a second run waits up to
// kLockWaitSeconds, then fails; only on a terminal (RunOutputs) it says that
// it waits. Before any other file is touched, a bulletin path naming the
// callers log or qtally.cfg, a work file or a file that no bulletin can be
// (findBulletinRefusal) fails the run. Every
// file is read as it stood when it was opened, and the callers log must be a
// regular file. Any failure ends the run at once: the files still open are
// closed with their buffered output written, the screen stays as drawn, and
// one line "qtally: what: why" goes to `errors`. At every end the console is
// restored (Console::restore) after the last drawing, before that line. A
// run that succeeds may write warnings (runWarnings) there instead: what it
// saw, found at almost no cost from what the scan met, and what to do.
class RunDriver {
 public:
  RunDriver(FileSystem& fs, Console& console, const Clock& clock, std::ostream& errors,
            RunOutputs outputs = {});
  RunDriver(const RunDriver&) = delete;
  RunDriver& operator=(const RunDriver&) = delete;

  // Runs once; returns the exit status: 0 for a normal or no-downloads end,
  // 1 after a failure.
  int run();

  Count todayCount() const { return todayCount_; }
  Count keepThreshold() const { return keepThreshold_; }

 private:
  void runPhases();
  void lockDirectory();
  [[noreturn]] void failToLock();
  // Messages name each work file with its directory (describeWorkFile).
  void nameWorkFiles();
  void writeNoDownloadsBulletins();
  void tallyAndWriteRankedBulletins();

  OpenedSizeFileSystem fs_;  // files are read as they stood when opened
  FileTable files_;
  Console& console_;
  const Clock& clock_;
  std::ostream& errors_;
  RunOutputs outputs_;
  StatusScreen screen_;

  std::unique_ptr<FileLock> lock_;
  int lockError_ = 0;
  RunConfig config_;
  Count keepThreshold_ = 1;
  std::string todayKey_;
  Count todayCount_ = 0;
  ScanNotes scanNotes_;
};

}  // namespace qtally

#endif  // QTALLY_RUN_RUN_DRIVER_H_
