// Two nodes of one board, each with a directory and qtally.cfg of its own,
// whose bulletin lines name the same two files: their runs, through the
// built program, started together again and again. Both wrote one temporary
// file at once, and a round in fifteen published an empty or spliced
// bulletin, one run exiting 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bulletins/ansi_bulletin.h"
#include "bulletins/mono_bulletin.h"
#include "files/file_system.h"
#include "run/board_run.h"
#include "support/bytes_diff.h"
#include "support/callers_log.h"
#include "support/program_board.h"
#include "support/program_run.h"
#include "support/temporary_directory.h"
#include "support/temporary_files.h"

namespace qtally {
namespace {

namespace fs = std::filesystem;

// The config of a node: its own log, the bulletins of the shared folder.
constexpr char kNodeConfig[] =
    "Node\r\nSysop\r\nCALLERS.LOG\r\n../shared/TODAY.ANS\r\n../shared/TODAY.BUL\r\n";

// A log of today with `files` names downloaded `times` times each, so that
// the two nodes' bulletins differ in their bytes and their length.
std::string nodeLog(const std::string& prefix, int files, int times) {
  std::vector<std::string> names;
  for (int t = 0; t < times; ++t) {
    for (int f = 0; f < files; ++f) names.push_back(prefix + std::to_string(f) + ".ZIP");
  }
  return callWithDownloads(BoardRun::kYesterday, {"OLD.ZIP"}) +
         callWithDownloads(BoardRun::kToday, names);
}

TEST(SharedBulletinsTest, TwoNodesRunningAtOnceEachPublishAWholeBulletin) {
  if (!ProgramBoard::canFixDate()) GTEST_SKIP() << "faketime is not installed";
  ProgramBoard board;
  ASSERT_TRUE(board.made());
  const fs::path nodes[] = {board.boardDir(), board.root() / "node2"};
  const fs::path shared = board.root() / "shared";
  fs::create_directory(nodes[1]);
  fs::create_directory(shared);
  const std::string logs[] = {nodeLog("A", 150, 3), nodeLog("LONG", 20, 40)};
  std::string monos[2];
  std::string ansis[2];
  for (int n = 0; n < 2; ++n) {
    writeFile(nodes[n] / "qtally.cfg", kNodeConfig);
    writeFile(nodes[n] / BoardRun::kLog, logs[n]);
    // Each node alone, for the bytes it publishes.
    ProgramStart start = board.startFor("alone");
    start.directory = nodes[n];
    const ProgramEnd end = runProgram(start);
    ASSERT_EQ(end.status, 0) << board.errorsOf("alone");
    monos[n] = readFile(shared / BoardRun::kMono);
    ansis[n] = readFile(shared / BoardRun::kAnsi);
  }
  ASSERT_NE(monos[0], monos[1]);
  ASSERT_NE(monos[0].size(), monos[1].size());

  // Under Wine a start takes a good part of a second.
  const int rounds = startsHaveTheirOwnClock() ? 300 : 25;
  int lastWasSecond = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    ProgramStart starts[2] = {board.startFor("node1"), board.startFor("node2")};
    starts[1].directory = nodes[1];
    StartedProgram first(starts[round % 2]);
    StartedProgram second(starts[1 - round % 2]);
    const ProgramEnd ends[2] = {first.wait(), second.wait()};
    for (const ProgramEnd& end : ends) EXPECT_EQ(end.status, 0);
    EXPECT_EQ(board.errorsOf("node1"), "");
    EXPECT_EQ(board.errorsOf("node2"), "");
    const std::string mono = readFile(shared / BoardRun::kMono);
    const std::string ansi = readFile(shared / BoardRun::kAnsi);
    EXPECT_TRUE(mono == monos[0] || mono == monos[1]) << mono.size() << " bytes";
    EXPECT_TRUE(ansi == ansis[0] || ansi == ansis[1]) << ansi.size() << " bytes";
    lastWasSecond += mono == monos[1];
    EXPECT_EQ(temporaryFiles(fileNames(shared)), std::vector<std::string>{});
    if (HasFailure()) break;
  }
  std::cout << "[ shared   ] " << rounds << " rounds; node 2's mono bulletin stood after "
            << lastWasSecond << "\n";
}

}  // namespace
}  // namespace qtally
