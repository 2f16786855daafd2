// Times the tally phases of a run (unique list and tally, thinning, ranking)
// on generated download lists of 10^4, 10^5 and 10^6 records with one name
// in ten distinct, in memory and on the real disk in a temporary directory.
// Prints the best of a few runs per size and the time per record at 10^6
// against that at 10^4.
//
//   qtally_tally_bench [--quick | --smallest]
//
// --quick: one run per size; --smallest: one run of the smallest size alone
// (that the benchmark still runs).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "files/file_table.h"
#include "files/memory_file_system.h"
#include "files/posix_file_system.h"
#include "records/number_text.h"
#include "records/record_writer.h"
#include "records/work_files.h"
#include "support/tally_download_list.h"
#include "tally/ranker.h"
#include "tally/tally_builder.h"
#include "tally/thinner.h"

namespace qtally::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct PhaseTimes {
  double build = 0;  // seconds: unique list and tally
  double thin = 0;
  double rank = 0;
  double total() const { return build + thin + rank; }
};

struct RunResult {
  PhaseTimes times;
  int passes = 0;
  std::size_t rows = 0;
};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The three phases as the run driver calls them, on the download list that
// `fs` already holds.
RunResult runTally(FileSystem& fs) {
  FileTable files(fs);
  RunResult result;
  Clock::time_point start = Clock::now();
  TallyBuilder builder(files);
  builder.buildUniqueList();
  builder.buildTally();
  result.times.build = secondsSince(start);

  start = Clock::now();
  Count keepThreshold = 1;
  Thinner(files, keepThreshold).thinWhileOverLimit([&] { ++result.passes; });
  result.times.thin = secondsSince(start);

  start = Clock::now();
  Ranker ranker(files);
  result.rows = ranker.rank().size();
  result.times.rank = secondsSince(start);
  return result;
}

void writeFile(FileSystem& fs, const std::string& path, const std::string& bytes) {
  FileTable files(fs);
  RecordWriter writer(files, path, WriteMode::kWrite);
  writer.writeBytes(bytes);
  writer.close();
}

// Removes what a run left beside the download list.
void removeRunFiles(FileSystem& fs) {
  for (const char* name : {kUniqueList, kTallyFile, kRankedFile, kThinnedTally}) {
    fs.remove(name);
  }
}

// The best of `repeats` runs, by total time.
RunResult bestOf(int repeats, const std::function<RunResult()>& run) {
  std::optional<RunResult> best;
  for (int i = 0; i < repeats; ++i) {
    RunResult r = run();
    if (!best || r.times.total() < best->times.total()) best = r;
  }
  return *best;
}

void printRow(const char* where, std::size_t records, const RunResult& r) {
  const double total = r.times.total();
  std::printf("%-6s %8zu  %8.1f %8.1f %8.1f %9.1f  %11.0f %8.1f  %6d %5zu\n", where, records,
              r.times.build * 1e3, r.times.thin * 1e3, r.times.rank * 1e3, total * 1e3,
              static_cast<double>(records) / total, total * 1e9 / static_cast<double>(records),
              r.passes, r.rows);
}

// Every size and spread, in memory and on the disk in `dir`.
void benchAll(const std::filesystem::path& dir, bool quick, bool smallest, std::uint32_t seed) {
  namespace fsys = std::filesystem;
  const std::size_t sizes[] = {10'000, 100'000, 1'000'000};
  const fsys::path home = fsys::current_path();
  for (DownloadSpread spread : {DownloadSpread::kEven, DownloadSpread::kSkewed}) {
    std::printf("spread: %s\n", spreadName(spread));
    std::printf("%-6s %8s  %8s %8s %8s %9s  %11s %8s  %6s %5s\n", "fs", "records", "build ms",
                "thin ms", "rank ms", "total ms", "records/s", "ns/rec", "passes", "rows");
    double perRecord[2][3] = {};
    for (int s = 0; s < (smallest ? 1 : 3); ++s) {
      const std::size_t records = sizes[s];
      const std::string downloads = tallyDownloadList(records, records / 10, spread, seed);
      const int repeats = quick || smallest ? 1 : (records >= 1'000'000 ? 3 : 5);

      RunResult memory = bestOf(repeats, [&] {
        MemoryFileSystem fs;
        fs.addFile(kDownloadList, downloads);
        return runTally(fs);
      });
      printRow("memory", records, memory);
      perRecord[0][s] = memory.times.total() / static_cast<double>(records);

      // The work files are named relative to the current directory.
      fsys::current_path(dir);
      PosixFileSystem disk;
      writeFile(disk, kDownloadList, downloads);
      RunResult onDisk = bestOf(repeats, [&] {
        removeRunFiles(disk);
        return runTally(disk);
      });
      removeRunFiles(disk);
      disk.remove(kDownloadList);
      fsys::current_path(home);
      printRow("disk", records, onDisk);
      perRecord[1][s] = onDisk.times.total() / static_cast<double>(records);
    }
    if (smallest) continue;
    std::printf("time per record, 10^6 against 10^4: memory %.2fx, disk %.2fx\n\n",
                perRecord[0][2] / perRecord[0][0], perRecord[1][2] / perRecord[1][0]);
  }
}

}  // namespace
}  // namespace qtally::bench

int main(int argc, char** argv) {
  namespace fsys = std::filesystem;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const bool smallest = argc > 1 && std::strcmp(argv[1], "--smallest") == 0;
  const std::uint32_t seed = 1995;
  const fsys::path home = fsys::current_path();
  const fsys::path dir = fsys::temp_directory_path() /
                         ("qtally_tally_bench_" + std::to_string(std::random_device{}()));
  fsys::create_directories(dir);

  std::printf("tally bench: download lists of 1 name in 10 distinct, seed %u, best of %s\n", seed,
              quick || smallest ? "1 run" : "5 runs (3 at 10^6)");
  std::printf("disk runs in %s\n\n", dir.c_str());
  int status = 0;
  try {
    qtally::bench::benchAll(dir, quick, smallest, seed);
  } catch (const qtally::Failure& failure) {
    std::fprintf(stderr, "qtally_tally_bench: %s\n", failure.message().c_str());
    status = 1;
  }
  std::error_code ignored;
  fsys::current_path(home, ignored);
  fsys::remove_all(dir, ignored);
  return status;
}
