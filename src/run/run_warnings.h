#ifndef QTALLY_RUN_RUN_WARNINGS_H_
#define QTALLY_RUN_RUN_WARNINGS_H_

#include <string>

#include "records/number_text.h"

namespace qtally {

struct RunConfig;
struct ScanNotes;

// What a run that wrote its bulletins saw and must tell, though nothing
// failed: cron mails it, a board's event log keeps it.
struct RunSeen {
  const RunConfig* config = nullptr;
  const ScanNotes* notes = nullptr;  // of the scan of the callers log
  Count todayCount = 0;
  // The status screen could not be drawn to the end (standard output took
  // no more), and the system's error number of that, or 0.
  bool screenCut = false;
  int screenError = 0;
};

// The lines "qtally: warning: ..." for `seen`, each with its line end, at
// most one per kind and in a fixed order: the scan stopped at a Ctrl-Z with
// data after it; a log that is not empty holds no connection line; lines
// ended by LF alone; today's names too long for any bulletin; a bulletin
// path that ends in spaces or a tab (where file names keep them); the
// screen cut short. Empty for a clean run. REQUIRES: config and notes set.
std::string runWarnings(const RunSeen& seen);

}  // namespace qtally

#endif  // QTALLY_RUN_RUN_WARNINGS_H_
