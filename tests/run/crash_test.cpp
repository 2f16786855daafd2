// Whole runs on an in-memory board whose machine loses power after its
// first, second, ... last file operation. For each such moment the disk may
// come back in many states (see MemoryFileSystem::crashStates): in every one
// each bulletin must be the old one or the new one whole, the callers log
// and qtally.cfg as they were, and the next run must give the bulletins of a
// clean run. Before the bulletins were synced, a power cut after a run that
// exited 0 could bring both back empty.

#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "files/memory_file_system.h"
#include "run/board_run.h"
#include "support/callers_log.h"
#include "support/temporary_files.h"

namespace qtally {
namespace {

using DiskState = MemoryFileSystem::DiskState;

constexpr std::string_view kEarlierWorkFile = "\"LEFT.ZIP\",7\r\n";

// 201 names today, one of them twice: one thinning pass, whose copy over the
// tally file is a replacement too, then both ranked bulletins.
std::string thinningLog() {
  std::vector<std::string> names;
  for (int i = 0; i < 201; ++i) names.push_back("F" + std::to_string(1000 + i) + ".ZIP");
  names.push_back("F1000.ZIP");
  return callWithDownloads(BoardRun::kYesterday, {"OLD.ZIP"}) +
         callWithDownloads(BoardRun::kToday, names);
}

// Calls of yesterday only: the no-downloads bulletins.
std::string noDownloadsLog() {
  return callWithDownloads(BoardRun::kYesterday, {"OLD.ZIP", "OLDER.ZIP"});
}

struct CrashCase {
  const char* why;
  std::string log;
  bool earlierBulletins;  // else the first run of a board: no bulletin yet
};

// The board a run starts from: qtally.cfg, the log, the work files of an
// earlier failed run and, if asked, the bulletins of an earlier day.
void seedBoard(BoardRun& board, const CrashCase& c) {
  board.fs.addFile(BoardRun::kLog, c.log);
  if (c.earlierBulletins) {
    board.fs.addFile(BoardRun::kMono, std::string(BoardRun::kEarlierMono));
    board.fs.addFile(BoardRun::kAnsi, std::string(BoardRun::kEarlierAnsi));
  }
  for (const char* name : {"file1.dat", "file3.dat", "file5.dat"}) {
    board.fs.addFile(name, std::string(kEarlierWorkFile));
  }
}

std::optional<std::string> fileIn(const DiskState& state, const std::string& name) {
  auto it = state.find(name);
  if (it == state.end()) return std::nullopt;
  return it->second;
}

std::string shown(const std::optional<std::string>& bytes) {
  return bytes ? "\"" + bytes->substr(0, 40) + (bytes->size() > 40 ? "...\"" : "\"") + " (" +
                     std::to_string(bytes->size()) + " bytes)"
               : std::string("nothing");
}

class CrashTest : public ::testing::TestWithParam<int> {
 protected:
  CrashCase crashCase() const {
    switch (GetParam()) {
      case 0:
        return {"a run with a thinning pass", thinningLog(), true};
      case 1:
        return {"a day without downloads", noDownloadsLog(), true};
      default:
        return {"the first run of a board, with a thinning pass", thinningLog(), false};
    }
  }
};

TEST_P(CrashTest, APowerCutAtAnyPointLeavesEachBulletinOldOrNewAndTheNextRunMendsAll) {
  const CrashCase c = crashCase();
  SCOPED_TRACE(c.why);
  BoardRun clean;
  seedBoard(clean, c);
  ASSERT_EQ(clean.run(), 0) << clean.errors;
  const std::vector<std::string> operations = clean.fs.operations();
  const std::string newMono = *clean.fs.contents(BoardRun::kMono);
  const std::string newAnsi = *clean.fs.contents(BoardRun::kAnsi);
  const std::optional<std::string> oldMono =
      c.earlierBulletins ? std::optional<std::string>(BoardRun::kEarlierMono) : std::nullopt;
  const std::optional<std::string> oldAnsi =
      c.earlierBulletins ? std::optional<std::string>(BoardRun::kEarlierAnsi) : std::nullopt;
  // From the sync of its directory on, a bulletin is on the disk for good.
  std::size_t monoDurable = 0;
  std::size_t ansiDurable = 0;
  for (std::size_t k = 1; k <= operations.size(); ++k) {
    if (operations[k - 1] == "sync-directory TODAY.BUL") monoDurable = k;
    if (operations[k - 1] == "sync-directory TODAY.ANS") ansiDurable = k;
  }
  ASSERT_NE(monoDurable, 0u);
  ASSERT_GT(ansiDurable, monoDurable);

  std::set<DiskState> seen;
  for (std::size_t k = 1; k <= operations.size() && !HasFailure(); ++k) {
    SCOPED_TRACE("power cut after operation " + std::to_string(k) + " of " +
                 std::to_string(operations.size()) + ": " + operations[k - 1]);
    BoardRun board;
    seedBoard(board, c);
    board.fs.crashAfter(k);
    board.run();
    for (const DiskState& state : board.fs.crashStates()) {
      if (!seen.insert(state).second) continue;
      const std::optional<std::string> mono = fileIn(state, BoardRun::kMono);
      const std::optional<std::string> ansi = fileIn(state, BoardRun::kAnsi);
      EXPECT_TRUE(mono == oldMono || mono == newMono) << "the mono bulletin holds " << shown(mono);
      EXPECT_TRUE(ansi == oldAnsi || ansi == newAnsi) << "the ANSI bulletin holds " << shown(ansi);
      if (k >= monoDurable) {
        EXPECT_EQ(mono, newMono) << "the mono bulletin holds " << shown(mono);
      }
      if (k >= ansiDurable) {
        EXPECT_EQ(ansi, newAnsi) << "the ANSI bulletin holds " << shown(ansi);
      }
      // The mono bulletin is published before the ANSI one is begun.
      if (ansi == newAnsi && oldAnsi != newAnsi) {
        EXPECT_EQ(mono, newMono);
      }
      EXPECT_EQ(fileIn(state, BoardRun::kLog), c.log);
      EXPECT_EQ(fileIn(state, "qtally.cfg"), std::string(BoardRun::kConfig));
      if (HasFailure()) return;
    }
  }
  std::cout << "[ crash    ] " << c.why << ": " << operations.size() << " operations, "
            << seen.size() << " states of the disk\n";

  // The next run on each state: the bulletins of a clean run, and the new
  // files of the run the power cut ended left as they are.
  for (const DiskState& state : seen) {
    BoardRun next;
    for (const auto& [name, bytes] : state) next.fs.addFile(name, bytes);
    ASSERT_EQ(next.run(), 0) << next.errors;
    EXPECT_EQ(next.fs.contents(BoardRun::kMono), newMono);
    EXPECT_EQ(next.fs.contents(BoardRun::kAnsi), newAnsi);
    for (const auto& [name, bytes] : state) {
      if (name.ends_with(kTemporarySuffix)) {
        EXPECT_EQ(next.fs.contents(name), bytes) << name;
      }
    }
    if (HasFailure()) return;
  }
}

std::string caseName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"Thinning", "NoDownloads", "FirstRun"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Runs, CrashTest, ::testing::Values(0, 1, 2), caseName);

}  // namespace
}  // namespace qtally
