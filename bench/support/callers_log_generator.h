#ifndef QTALLY_BENCH_SUPPORT_CALLERS_LOG_GENERATOR_H_
#define QTALLY_BENCH_SUPPORT_CALLERS_LOG_GENERATOR_H_

#include <cstdint>
#include <string>

#include "base/civil_date.h"

namespace qtally {

// What a made-up callers log is to look like. The same options always give
// the same bytes.
struct CallersLogOptions {
  // The log ends with the first call that brings it to this size or more.
  std::uint64_t bytes = 0;
  // The calls are spread evenly over this many days, the last one `today`.
  int days = 1;
  CivilDate today;
  std::uint64_t seed = 1;
  // How many distinct file names the downloads and uploads are drawn from,
  // the most popular first (Zipf-like: the k-th is chosen about 1/k as often
  // as the first).
  int vocabulary = 3000;
};

// What was written.
struct CallersLogStats {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::uint64_t calls = 0;
  std::uint64_t downloads = 0;
  std::uint64_t todaysDownloads = 0;
};

// Writes a callers log to `path` (replacing it): per call a header line with
// commas, a connection line whose date stands as far from the line's end as
// its speed's marker needs, a few activity lines (messages, doors, uploads,
// downloads, a page at a time of day), a log-off line, now and then a blank
// line; every line ends with CR LF. Throws std::runtime_error when the file
// cannot be written.
CallersLogStats writeCallersLog(const std::string& path, const CallersLogOptions& options);

// The date `offset` days after `date` (negative: before).
CivilDate addDays(CivilDate date, int offset);

}  // namespace qtally

#endif  // QTALLY_BENCH_SUPPORT_CALLERS_LOG_GENERATOR_H_
