// Callers logs made to find a slow path: each is run through the built
// program under a ceiling of about ten times what the run takes on a
// two-core machine, so that a change that made one of them quadratic (or
// worse) fails here rather than on a board, while an ordinary slow moment
// of a shared machine does not. The logs are made by the test; each is
// large enough that a quadratic pass over its items, lines, names or bytes
// would take far longer than the ceiling. Under a sanitizer or an emulator
// (QTALLY_TEST_SIZE=small) each log is a quarter of its size, which a
// quadratic pass would still take sixteen times the ceiling or more over.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "run/board_run.h"
#include "support/callers_log.h"
#include "support/program_board.h"
#include "support/test_size.h"

namespace qtally {
namespace {

// How much slower than the plain optimised build the program runs here:
// with the sanitizers, under an emulator (qemu for another machine), or
// under Wine.
int slowdown() {
  int factor = 1;
#if defined(__SANITIZE_ADDRESS__)
  factor = 25;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  factor = 25;
#endif
#endif
#if defined(_WIN32)
  factor *= 3;
#endif
  if (ProgramBoard::command().size() > 1) factor *= 25;
  return factor;
}

// A count of the logs' calls, lines or bytes: a quarter of it for a small
// run.
std::size_t sized(std::size_t count) { return smallTestSize() ? count / 4 : count; }

// A name of the form N12345.ZIP for `i`.
std::string numberedName(std::size_t i) {
  std::string name = "N";
  name += std::to_string(i);
  name += ".ZIP";
  return name;
}

// 400,000 calls (busyLog's two days, both today), each with five downloads among
// 400 names: every download is extracted, appended and counted.
std::string everyCallToday() {
  return busyLog(static_cast<int>(sized(200'000)), BoardRun::kToday, BoardRun::kToday);
}

// 40,000 distinct names downloaded today, 400 of them at each count from 1
// to 100: the tally has 40,000 names and thinning takes 99 passes.
std::string distinctNames() {
  std::string log = connectLine("14400", BoardRun::kToday);
  for (int round = 1; round <= 100; ++round) {
    for (std::size_t i = 0; i < sized(40'000); ++i) {
      if (static_cast<int>(i % 100) + 1 >= round) log += downloadLine(numberedName(i));
    }
  }
  return log;
}

// 2,000 calls whose connection and download items are each exactly the
// longest item, 32,767 bytes (padded with spaces before the date's tail
// and after the name).
std::string longestItems() {
  std::string log;
  for (std::size_t call = 0; call < sized(2'000); ++call) {
    std::string connect = connectLine("2400", BoardRun::kToday);
    connect.insert(std::string_view("Connected at 2400").size(),
                   std::string(kMaxTextLength - (connect.size() - 2), ' '));
    std::string download = "   Downloaded file: " + numberedName(call % 50) + " ";
    download.append(kMaxTextLength - download.size(), ' ');
    log += connect;
    log += download;
    log += "\r\n";
  }
  return log;
}

// A million lines that nearly are a download or a connection: the phrase
// cut short, misspelt or in another case, speeds one digit short or with a
// digit more, each line's one byte away from a match.
std::string nearMisses() {
  const std::string_view misses[] = {
      "   Downloaded file NAME.ZIP\r\n",  "   Downloaded fil: NAME.ZIP\r\n",
      "   downloaded file: NAME.ZIP\r\n", "   Downloaded File: NAME.ZIP\r\n",
      "   Downloadedfile: NAME.ZIP\r\n",  "Connected at 240  12/23/26\r\n",
      "Connected at 1440  12/23/26\r\n",  "Connected at 2401  12/23/26\r\n",
      "Connected at  2400 12/23/26\r\n",  "Connected AT 14400 12/23/26\r\n",
      "   Downloaded file:\r\n",          "at 96OO Downloaded-file: X\r\n",
  };
  std::string log;
  for (std::size_t i = 0; i < sized(1'000'000); ++i) log += misses[i % std::size(misses)];
  return log;
}

// A call of today, then a double quote that is never closed: one quoted
// item runs over 32 MiB of download lines, commas and line ends to the
// log's end.
std::string quoteToTheEnd() {
  std::string log = connectLine("14400", BoardRun::kToday) + downloadLine("A.ZIP") + "\"";
  const std::string stretch = downloadLine("B.ZIP") + "x,y,\"z\r\n";
  while (log.size() < sized(32u << 20)) log += stretch;
  return log;
}

// 64 MiB of commas: 64 Mi empty items and no line end.
std::string onlyCommas() { return std::string(sized(64u << 20), ','); }

// 10^6 lines of one byte each, then a download of today.
std::string tinyLines() {
  std::string log;
  for (std::size_t i = 0; i < sized(1'000'000); ++i) log += "x\r\n";
  return log + connectLine("2400", BoardRun::kToday) + downloadLine("A.ZIP");
}

struct WorstCase {
  const char* name;
  std::function<std::string()> log;
  // Ten times the run's time in the optimised build on one core of a
  // shared x86-64 machine (as fast as one of a two-core one; the time in the
  // row's comment), at least 2 s, in whole seconds.
  int ceilingSeconds;
};

TEST(WorstCaseTest, EachPathologicalLogIsRunWellWithinItsCeiling) {
  if (!ProgramBoard::canFixDate()) {
    GTEST_SKIP() << "faketime is not installed (Debian package faketime)";
  }
  const WorstCase cases[] = {
      {"every call today's", everyCallToday, 14},                            // 1.4 s
      {"40,000 distinct names, 99 thinning passes", distinctNames, 14},      // 1.3 s
      {"items of exactly 32,767 bytes", longestItems, 2},                    // 0.15 s
      {"near misses of the download phrase and the speeds", nearMisses, 2},  // 0.07 s
      {"one quoted item to the log's end", quoteToTheEnd, 6},                // 0.6 s
      {"nothing but commas", onlyCommas, 2},                                 // 0.05 s
      {"a million tiny lines", tinyLines, 2},                                // 0.01 s
  };
  const int factor = slowdown();
  for (const WorstCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramBoard board;
    ASSERT_TRUE(board.made());
    board.write("qtally.cfg", BoardRun::kConfig);
    board.write(BoardRun::kLog, c.log());
    const int ceiling = c.ceilingSeconds * factor;
    const auto start = std::chrono::steady_clock::now();
    const ProgramBoard::Result result = board.run(ceiling);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("  %-52s %7.3f s (ceiling %d s)\n", c.name, seconds, ceiling);
    EXPECT_EQ(result.status, 0) << result.errors;
    // A log of no call warns that it holds none; nothing else may be said.
    std::istringstream lines(result.errors);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.rfind("qtally: warning: ", 0), 0u) << line;
    }
    EXPECT_LT(seconds, ceiling);
    EXPECT_TRUE(board.exists(BoardRun::kAnsi));
    EXPECT_TRUE(board.exists(BoardRun::kMono));
  }
}

}  // namespace
}  // namespace qtally
