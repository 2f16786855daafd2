#ifndef QTALLY_CHECK_CHECK_REPORT_H_
#define QTALLY_CHECK_CHECK_REPORT_H_

#include <cstddef>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "records/number_text.h"
#include "tally/display_rows.h"

namespace qtally {

class Clock;
class FileSystem;

// What a run would make of the board as it stands: the figures the report
// gives, kept for tests to hold against a real run.
struct CheckFindings {
  Count todayCount = 0;
  std::size_t namesExtracted = 0;  // records of the download list
  // The tally file as it stands before thinning: each distinct name once,
  // with its count, in order of first appearance.
  std::vector<std::pair<std::string, Count>> tally;
  std::size_t thinningPasses = 0;
  DisplayRows rows;    // the ranked rows
  DisplayRows listed;  // those of `rows` that the bulletins list (isListedRow)
};

// `qtally --check`: reads qtally.cfg in the current directory and the
// callers log it names, scans the log with the scan of a run, and builds,
// thins and ranks the tally with the run's own code in memory. Writes no
// bulletin and no work file and takes no lock. The report, plain text with
// one fact a line and the verdict last, goes to `out` whole once it is made.
// Returns 0 when the log could be read; otherwise 1, with only the one-line
// message of the failure on `errors`. `findings`, when given, gets the figures.
int runCheck(FileSystem& fs, const Clock& clock, std::ostream& out, std::ostream& errors,
             CheckFindings* findings = nullptr);

}  // namespace qtally

#endif  // QTALLY_CHECK_CHECK_REPORT_H_
