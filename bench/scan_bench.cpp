// Times the whole program on generated callers logs against `wc -l` and
// `cat` on the same file, on 1, 2, 4 and every core (QTALLY_THREADS), and `qtally --check` against
// the run; times the log scan alone with each body of the byte marker that the machine runs; and
// measures the program's peak resident memory for logs of several sizes.
//
//   qtally_scan_bench                 the standard set (see kTimedRuns, kMemoryRuns)
//   qtally_scan_bench MIB DAYS [SEED] one log: time it and report its memory
//   qtally_scan_bench --smallest      the smallest log of the set, one round
//                                     (that the benchmark still runs)
//
// QTALLY_MARKER_BODY=portable|sse2|avx2|avx512 times the scan alone with that
// body only (the program itself always takes the fastest the machine runs).
// The logs and their run directories are kept in $TMPDIR/qtally-scan-bench
// (or /tmp/...) and reused while their name (size, days, seed, today) fits.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/cores.h"
#include "files/file_table.h"
#include "files/posix_file_system.h"
#include "itemscan/byte_marker.h"
#include "records/work_files.h"
#include "scan/call_date.h"
#include "scan/log_scanner.h"
#include "support/callers_log_generator.h"

namespace {

using qtally::CallersLogOptions;
using qtally::CallersLogStats;
using qtally::CivilDate;

// Timed runs: wc -l, qtally on 1, 2, 4 and all the cores, qtally --check
// and cat take turns, so that a spell in which the machine is slower or
// faster falls on all alike. 11 rounds, one with --smallest.
int rounds = 11;
constexpr std::uint64_t kMiB = 1024 * 1024;

struct LogShape {
  std::uint64_t mib;
  int days;
  std::uint64_t seed;
};

// The runs that are timed against wc -l: a log of a year ending today (most
// of it earlier days, as a board's log is), and one whose calls are all
// today's (every download counted, extracted and listed).
constexpr LogShape kTimedRuns[] = {{256, 365, 1}, {256, 1, 1}};
// The runs whose peak memory is reported: memory must not grow with the log.
constexpr LogShape kMemoryRuns[] = {{64, 365, 1}, {256, 365, 1}, {1024, 365, 1},
                                    {64, 1, 1},   {256, 1, 1},   {1024, 1, 1}};

CivilDate today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string benchDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qtally-scan-bench";
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

bool fileSize(const std::string& path, std::uint64_t* size) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

struct PreparedLog {
  std::string path;
  std::string runDirectory;
  std::uint64_t bytes = 0;
  std::string stats;  // a line telling what the log holds
};

std::string describe(const CallersLogStats& s) {
  return std::to_string(s.lines) + " lines, " + std::to_string(s.calls) + " calls, " +
         std::to_string(s.downloads) + " downloads, " + std::to_string(s.todaysDownloads) +
         " of them today";
}

// Writes (or finds) the log and a run directory whose qtally.cfg names it.
PreparedLog prepare(const LogShape& shape) {
  const CivilDate date = today();
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d", date.year, date.month, date.day);
  const std::string dir = benchDirectory();
  const std::string name = "callers-" + std::to_string(shape.mib) + "m-" +
                           std::to_string(shape.days) + "d-s" + std::to_string(shape.seed) + "-" +
                           stamp;
  PreparedLog log;
  log.path = dir + "/" + name + ".log";
  log.runDirectory = dir + "/run-" + name;
  const std::string statsPath = log.path + ".stats";
  std::uint64_t size = 0;
  std::ifstream statsIn(statsPath);
  if (fileSize(log.path, &size) && size >= shape.mib * kMiB && std::getline(statsIn, log.stats)) {
    log.bytes = size;
  } else {
    CallersLogOptions options;
    options.bytes = shape.mib * kMiB;
    options.days = shape.days;
    options.today = date;
    options.seed = shape.seed;
    const CallersLogStats stats = qtally::writeCallersLog(log.path, options);
    log.bytes = stats.bytes;
    log.stats = describe(stats);
    std::ofstream(statsPath) << log.stats << '\n';
  }
  ::mkdir(log.runDirectory.c_str(), 0755);
  // Five CR LF lines: two unused, the log, the ANSI and the mono bulletin.
  std::ofstream config(log.runDirectory + "/qtally.cfg", std::ios::binary | std::ios::trunc);
  config << "Scan benchmark\r\n\r\n"
         << log.path << "\r\n"
         << log.runDirectory << "/TODAY.ANS\r\n"
         << log.runDirectory << "/TODAY.BUL\r\n";
  if (!config) throw std::runtime_error("cannot write the configuration in " + log.runDirectory);
  return log;
}

// Reads the file once so that every timed run finds it in the page cache.
void warm(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::vector<char> buffer(1 << 20);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
}

struct ChildRun {
  double seconds = 0;
  long maxRssKiB = 0;
  int status = 0;
};

// How a child's standard output goes: to /dev/null, or into a pipe that
// this process reads to its end (as a timed event's log would take it).
enum class Output { kNull, kPipe };

// Runs `argv` in `directory` with its standard output on /dev/null (or a
// pipe) and waits for it; the resource use is that child's alone (wait4).
// `threads`, when not 0, is put in QTALLY_THREADS; else it is unset.
ChildRun runChild(const std::vector<std::string>& argv, const std::string& directory,
                  std::size_t threads = 0, Output output = Output::kNull) {
  int pipeEnds[2] = {-1, -1};
  if (output == Output::kPipe && ::pipe(pipeEnds) != 0) throw std::runtime_error("cannot pipe");
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    if (::chdir(directory.c_str()) != 0) _exit(126);
    if (threads == 0) {
      ::unsetenv("QTALLY_THREADS");
    } else {
      ::setenv("QTALLY_THREADS", std::to_string(threads).c_str(), 1);
    }
    int null = output == Output::kPipe ? pipeEnds[1] : ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) _exit(126);
    if (output == Output::kPipe) ::close(pipeEnds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  if (output == Output::kPipe) {
    ::close(pipeEnds[1]);
    char buffer[65536];
    while (::read(pipeEnds[0], buffer, sizeof buffer) > 0) {
    }
    ::close(pipeEnds[0]);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("cannot wait");
  const auto end = std::chrono::steady_clock::now();
  ChildRun run;
  run.seconds = std::chrono::duration<double>(end - start).count();
  run.maxRssKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// Keeps the fastest time, the largest peak memory and the worst status.
void keepBest(ChildRun& best, const ChildRun& run, const std::string& name) {
  if (run.status != 0) std::fprintf(stderr, "%s exited with %d\n", name.c_str(), run.status);
  best.seconds = std::min(best.seconds, run.seconds);
  best.maxRssKiB = std::max(best.maxRssKiB, run.maxRssKiB);
  best.status = std::max(best.status, run.status);
}

double mibPerSecond(std::uint64_t bytes, double seconds) {
  return static_cast<double>(bytes) / static_cast<double>(kMiB) / seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The thread counts the runs are timed with: 1, 2, 4 and every core the
// process may use (QTALLY_THREADS), those the machine has.
std::vector<std::size_t> threadCounts() {
  const std::size_t cores = qtally::usableCores();
  std::vector<std::size_t> counts;
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{4}, cores}) {
    if (n <= cores && std::find(counts.begin(), counts.end(), n) == counts.end()) {
      counts.push_back(n);
    }
  }
  return counts;
}

// One kind of run timed against wc -l, round by round.
struct Timed {
  std::string name;
  std::vector<std::string> argv;
  std::size_t threads;
  Output output;
  ChildRun best;
  std::vector<double> ratios;  // of each round's run and wc -l
};

void timed(const LogShape& shape) {
  const PreparedLog log = prepare(shape);
  warm(log.path);
  std::printf("log %s\n    %llu bytes: %s\n", log.path.c_str(),
              static_cast<unsigned long long>(log.bytes), log.stats.c_str());
  std::vector<Timed> runs;
  for (std::size_t n : threadCounts()) {
    runs.push_back({"qtally, " + std::to_string(n) + " thread" + (n == 1 ? "" : "s"),
                    {QTALLY_BINARY},
                    n,
                    Output::kNull,
                    {},
                    {}});
  }
  const std::size_t cores = qtally::usableCores();
  runs.push_back({"qtally, " + std::to_string(cores) + " threads, output a pipe",
                  {QTALLY_BINARY},
                  cores,
                  Output::kPipe,
                  {},
                  {}});
  runs.push_back({"qtally --check", {QTALLY_BINARY, "--check"}, 0, Output::kNull, {}, {}});
  runs.push_back({"cat", {"cat", log.path}, 0, Output::kNull, {}, {}});
  ChildRun wc;
  wc.seconds = std::numeric_limits<double>::infinity();
  for (Timed& run : runs) run.best.seconds = wc.seconds;
  // Each round runs every kind once, wc -l first, so that a spell in which
  // the machine is slower or faster falls on all alike.
  for (int round = 0; round < rounds; ++round) {
    const ChildRun w = runChild({"wc", "-l", log.path}, log.runDirectory);
    keepBest(wc, w, "wc");
    for (Timed& run : runs) {
      const ChildRun r = runChild(run.argv, log.runDirectory, run.threads, run.output);
      keepBest(run.best, r, run.name);
      run.ratios.push_back(r.seconds / w.seconds);
    }
  }
  std::printf("    %-34s %8.3f s  %8.1f MiB/s  peak RSS %6.1f MiB\n", "wc -l", wc.seconds,
              mibPerSecond(log.bytes, wc.seconds), wc.maxRssKiB / 1024.0);
  for (Timed& run : runs) {
    std::sort(run.ratios.begin(), run.ratios.end());
    std::printf(
        "    %-34s %8.3f s  %8.1f MiB/s  peak RSS %6.1f MiB%s\n"
        "      / wc -l: %.2f best against best, %.2f median of %d rounds (%.2f to %.2f)\n",
        run.name.c_str(), run.best.seconds, mibPerSecond(log.bytes, run.best.seconds),
        run.best.maxRssKiB / 1024.0, run.best.status == 0 ? "" : "  (FAILED)",
        run.best.seconds / wc.seconds, run.ratios[run.ratios.size() / 2], rounds,
        run.ratios.front(), run.ratios.back());
  }
  std::fflush(stdout);
}

// The log scan alone, in this process, with each body of the byte marker:
// what the program's scan costs on a machine without the vector bodies,
// against the vector path on the same one.
void scanAlone(const LogShape& shape, const std::vector<qtally::MarkerBody>& bodies) {
  const PreparedLog log = prepare(shape);
  warm(log.path);
  // The download list is written in the current directory: the run's.
  char here[4096];
  if (::getcwd(here, sizeof here) == nullptr) throw std::runtime_error("no current directory");
  if (::chdir(log.runDirectory.c_str()) != 0) throw std::runtime_error("cannot enter the run");
  const std::string todayKey = qtally::todayKeyFor(today());
  std::vector<std::vector<double>> times(bodies.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      ::unlink(qtally::kDownloadList);
      qtally::useMarkerBody(bodies[b]);
      qtally::PosixFileSystem fs;
      qtally::FileTable files(fs);
      qtally::LogScanner scanner(files, [](qtally::Count) {});  // on one thread
      const auto start = std::chrono::steady_clock::now();
      scanner.scan(log.path, todayKey);
      times[b].push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  ::unlink(qtally::kDownloadList);
  if (::chdir(here) != 0) throw std::runtime_error("cannot go back");
  std::printf(
      "    the scan alone on one thread (LogScanner::scan), best and median of %d rounds:\n",
      rounds);
  const double fastest = *std::min_element(times.back().begin(), times.back().end());
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    const double best = *std::min_element(times[b].begin(), times[b].end());
    std::printf("      %-8s %8.3f s  %8.3f s  %8.1f MiB/s  %.2f x the %s body\n",
                std::string(qtally::markerBodyName(bodies[b])).c_str(), best, median(times[b]),
                mibPerSecond(log.bytes, best), best / fastest,
                std::string(qtally::markerBodyName(bodies.back())).c_str());
  }
  qtally::useMarkerBody(bodies.back());
  std::fflush(stdout);
}

std::string cpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0 || line.rfind("Model", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown";
}

// The bodies to time the scan with: QTALLY_MARKER_BODY's, else every one
// the machine runs, the fastest last.
std::vector<qtally::MarkerBody> scanBodies() {
  const char* name = std::getenv("QTALLY_MARKER_BODY");
  if (name == nullptr || *name == '\0') return qtally::runnableMarkerBodies();
  const std::optional<qtally::MarkerBody> body = qtally::markerBodyNamed(name);
  if (!body || !qtally::canRun(*body)) {
    throw std::runtime_error(std::string("QTALLY_MARKER_BODY=") + name +
                             ": no such marker body on this machine");
  }
  return {*body};
}

void memory(const LogShape& shape) {
  const PreparedLog log = prepare(shape);
  warm(log.path);
  for (std::size_t n : threadCounts()) {
    const ChildRun run = runChild({QTALLY_BINARY}, log.runDirectory, n);
    std::printf("    %5llu MiB log, %3d day(s), %2zu thread(s): peak RSS %6.1f MiB, %.3f s%s\n",
                static_cast<unsigned long long>(shape.mib), shape.days, n, run.maxRssKiB / 1024.0,
                run.seconds, run.status == 0 ? "" : "  (FAILED)");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<qtally::MarkerBody> bodies = scanBodies();
    std::printf("cpu: %s; the program's marker body: %s\n", cpuModel().c_str(),
                std::string(qtally::markerBodyName(qtally::markerBody())).c_str());
    std::printf("cores the process may use: %zu; threads timed:", qtally::usableCores());
    for (std::size_t n : threadCounts()) std::printf(" %zu", n);
    std::printf("\n");
    if (argc == 2 && std::string(argv[1]) == "--smallest") {
      rounds = 1;
      const LogShape shape = kMemoryRuns[0];
      timed(shape);
      scanAlone(shape, bodies);
      memory(shape);
      return 0;
    }
    if (argc >= 3) {
      const LogShape shape{std::strtoull(argv[1], nullptr, 10), std::atoi(argv[2]),
                           argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : 1};
      timed(shape);
      scanAlone(shape, bodies);
      memory(shape);
      return 0;
    }
    std::printf("qtally %s against wc -l and cat, logs in %s\n", QTALLY_BINARY,
                benchDirectory().c_str());
    for (const LogShape& shape : kTimedRuns) {
      timed(shape);
      scanAlone(shape, bodies);
    }
    std::printf("peak resident memory (one run each)\n");
    for (const LogShape& shape : kMemoryRuns) memory(shape);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qtally_scan_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
