/*
 * Checks the ranking from the tally file to the display rows: the order of the entries, the bytes
 * of the ranked file, the padded display fields and the failures on the way. Expected results come
 * from two small models here, modelRanking for the order and rankedFile for the bytes, or from
 * tables written by hand. Tests that loop over cases build a new MemoryFileSystem, FileTable and
 * Ranker each time, so that nothing carries over; the others go through the fixture's rank().
 * Ranks count from 1 in the Ranker but from 0 in the vectors compared with it.
 */
#include "tally/ranker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "records/work_files.h"
#include "support/bytes_diff.h"
#include "tally_fixture.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

// The name as the 12-byte rank field holds it: cut, or filled with spaces.
std::string nameField(std::string_view name) {
  // Cuts before it fills: ABCDEFGHIJKLMNOP becomes ABCDEFGHIJKL, and FOO.ZIP gets five spaces.
  std::string field(name.substr(0, 12));
  field.resize(12, ' ');
  return field;
}

// The ranked file by its rule: one "NAME        ",count row per ranked entry,
// then rows of twelve NUL bytes and the count 0 up to row 500.
std::string rankedFile(const std::vector<TallyEntry>& ranked) {
  std::string bytes;
  for (const TallyEntry& e : ranked) {
    bytes += '"';
    bytes += nameField(e.name);
    bytes += "\",";
    bytes += std::to_string(e.count);
    bytes += "\r\n";
  }
  // This only fills up and never cuts: with 3 entries it adds 497 rows, and a ranking of more than
  // 500 would come out longer than 500 rows. The callers pass 200 entries at most.
  for (std::size_t k = ranked.size(); k < 500; ++k) {
    bytes += '"';
    // The count-and-character form is needed here, since a C string literal of NUL bytes would
    // append nothing.
    bytes.append(12, '\0');
    bytes += "\",0\r\n";
  }
  return bytes;
}

// The sort as its steps read: for each position the first largest count of
// the rest is exchanged into it.
std::vector<TallyEntry> modelRanking(std::vector<TallyEntry> entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t best = i;
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      // The strict comparison keeps the first of equal counts; with >= the last one would win and
      // the tie order would change.
      if (entries[j].count > entries[best].count) best = j;
    }
    // An exchange, not an insertion, so ties can turn round. With A 1, B 1, C 2 the first pass
    // swaps A and C, giving C, B, A; the second finds B no smaller than A and leaves it. A stable
    // sort would give C, A, B.
    std::swap(entries[i], entries[best]);
  }
  return entries;
}

// Ranks through one Ranker that stays alive after the call, so a test can look at its tables as
// well as at the rows returned. files_ belongs to the base class and is therefore constructed
// before ranker_ takes it.
class RankerTest : public TallyTest {
 protected:
  // Ranks `tally` as the run does; the Ranker stays for the checks.
  DisplayRows rank(const std::vector<TallyEntry>& tally) {
    fs_.addFile(kTallyFile, tallyRecords(tally));
    return ranker_.rank();
  }

  Ranker ranker_{files_};
};

// Each name in `ranked` must also be in `tally` and be there once only, because the expected
// counts are looked up by name.
struct SortCase {
  std::vector<TallyEntry> tally;
  std::vector<std::string> ranked;  // names in rank order
  const char* why;
};

// Runs loading, sorting and writing as separate calls, so the rank tables are checked before the
// file is written. The cases are chosen so that a stable sort, a sort by text or one that shifts
// entries would fail at least one of them.
TEST_F(RankerTest, SelectionSortWithExchangesGivesItsOwnTieOrder) {
  const SortCase cases[] = {
      {{{"A", 1}, {"B", 1}, {"C", 2}},
       {"C", "B", "A"},
       "the first exchange carries A from the front past B"},
      {{{"A", 2}, {"B", 2}, {"C", 1}},
       {"A", "B", "C"},
       "the first of equal largest counts stays in front"},
      {{{"A", 1}, {"B", 2}, {"C", 2}},
       {"B", "C", "A"},
       "B is taken before C of the same count; A then moves behind C"},
      {{{"A", 1}, {"B", 1}, {"C", 1}, {"D", 2}},
       {"D", "B", "C", "A"},
       "only the two exchanged entries move"},
      {{{"A", 1}, {"B", 1}, {"C", 1}},
       {"A", "B", "C"},
       "all counts equal: every exchange is with itself"},
      {{{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}},
       {"D", "C", "B", "A"},
       "rising counts are reversed"},
      {{{"A", 9}, {"B", 10}, {"C", 100}},
       {"C", "B", "A"},
       "counts compare as numbers, not as their texts"},
      {{{"ONLY", 7}}, {"ONLY"}, "a single entry"},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile(kTallyFile, tallyRecords(c.tally));
    Ranker ranker(files);
    ASSERT_EQ(ranker.loadTally(), c.tally.size());
    ranker.sortByCount();
    std::vector<TallyEntry> expected;
    for (const std::string& name : c.ranked) {
      // The result is dereferenced without a check against end(), which holds only while the case
      // table names existing entries.
      auto it = std::find_if(c.tally.begin(), c.tally.end(),
                             [&](const TallyEntry& e) { return e.name == name; });
      expected.push_back(*it);
    }
    for (std::size_t k = 1; k <= expected.size(); ++k) {
      EXPECT_EQ(ranker.rankName(k).view(), nameField(expected[k - 1].name)) << "row " << k;
      EXPECT_EQ(ranker.rankCount(k), expected[k - 1].count) << "row " << k;
    }
    ranker.writeRankedFile();
    // A missing file reads as "" and fails the comparison, since the expected text has 500 rows
    // even for an empty tally.
    EXPECT_TRUE(sameBytes(rankedFile(expected), fs.contents(kRankedFile).value_or("")));
  }
}

// Up to 200 entries share just six counts, so ties are everywhere and the exchange order decides
// most positions. Each seed builds its own tally, and the trace names the seed that failed.
TEST_F(RankerTest, MatchesTheSortStepsOnRandomTalliesWithManyTies) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> size(0, 200);
    std::uniform_int_distribution<int> count(1, 6);
    std::vector<TallyEntry> tally;
    for (int n = size(random); n > 0; --n) {
      // The size before the push numbers the entry, so the file names run from 0 upwards while n
      // counts down.
      tally.push_back({fileName(static_cast<int>(tally.size())), count(random)});
    }
    const std::vector<TallyEntry> expected = modelRanking(tally);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile(kTallyFile, tallyRecords(tally));
    Ranker ranker(files);
    const DisplayRows rows = ranker.rank();
    ASSERT_EQ(rows.size(), tally.size());
    for (std::size_t k = 1; k <= rows.size(); ++k) {
      EXPECT_EQ(ranker.rankName(k).view(), nameField(expected[k - 1].name));
      // Checked apart from the model: counts never rise from one rank to the next. Rank 1 has none
      // before it.
      if (k > 1) {
        EXPECT_GE(ranker.rankCount(k - 1), ranker.rankCount(k));
      }
    }
    EXPECT_TRUE(sameBytes(rankedFile(expected), fs.contents(kRankedFile).value_or("")));
  }
}

TEST_F(RankerTest, TheRankedFileAlwaysHas500Rows) {
  // 200 distinct counts, so the rank order is the order by count alone.
  std::vector<TallyEntry> tally;
  // 37 and 200 have no common factor, so n * 37 modulo 200 takes each value from 0 to 199 once,
  // and the counts are 1 to 200 in mixed order: n = 0 gives 1, n = 1 gives 38, n = 6 gives 23.
  for (int n = 0; n < 200; ++n) tally.push_back({fileName(n), (n * 37) % 200 + 1});
  std::vector<TallyEntry> byCount = tally;
  // std::sort promises no order among equals, which is harmless here because no two counts are
  // equal.
  std::sort(byCount.begin(), byCount.end(),
            [](const TallyEntry& a, const TallyEntry& b) { return a.count > b.count; });

  struct FileCase {
    std::vector<TallyEntry> tally;
    std::vector<TallyEntry> ranked;
    const char* why;
  };
  // `ranked` is written out by hand or sorted apart from the Ranker; its names may already be cut
  // to 12 bytes, as nameField would cut them anyway.
  const FileCase cases[] = {
      {{}, {}, "an empty tally: 500 rows of twelve NUL bytes and 0"},
      {{{"FOO.ZIP", 3}, {"LONGNAME.ZIP", 12}, {"", 1}},
       {{"LONGNAME.ZIP", 12}, {"FOO.ZIP", 3}, {"", 1}},
       "three rows, the name filled with spaces to 12 bytes, then 497 filler rows"},
      {{{"ABCDEFGHIJKLMNOP", 1000}},
       {{"ABCDEFGHIJKL", 1000}},
       "a longer name keeps its first 12 bytes; the count keeps all its digits"},
      {tally, byCount, "the largest tally, 200 rows"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile(kTallyFile, tallyRecords(c.tally));
    Ranker ranker(files);
    const DisplayRows rows = ranker.rank();
    EXPECT_EQ(ranker.rowCount(), c.tally.size());
    EXPECT_EQ(rows.size(), c.tally.size());
    const std::string expected = rankedFile(c.ranked);
    // Tests the model itself before it is used as the yardstick: no name holds a line feed, so
    // line feeds count rows.
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 500);
    EXPECT_TRUE(sameBytes(expected, fs.contents(kRankedFile).value_or("<missing>")));
    // The tally file is only read.
    EXPECT_EQ(fs.contents(kTallyFile), tallyRecords(c.tally));
    EXPECT_FALSE(files.anyOpen());
  }
}

TEST_F(RankerTest, EntriesPastTheRowCountKeepTheirStartState) {
  rank({{"A", 2}, {"B", 5}});
  EXPECT_EQ(ranker_.rowCount(), 2u);
  EXPECT_EQ(ranker_.rankName(1).view(), "B           "sv);
  EXPECT_EQ(ranker_.rankCount(1), 5);
  // Entry 0 lies before the first rank, 3 is the first one past the two ranked, and kRankTableEnd,
  // 2000, is the last that may be asked for. The next one up must fail.
  for (std::size_t k : {std::size_t{0}, std::size_t{3}, std::size_t{500}, kRankTableEnd}) {
    SCOPED_TRACE("entry " + std::to_string(k));
    EXPECT_EQ(ranker_.rankName(k).view(), std::string(12, '\0'));
    EXPECT_EQ(ranker_.rankCount(k), 0);
  }
  EXPECT_EQ(failureOf([&] { ranker_.rankName(kRankTableEnd + 1); }),
            "there is no ranked entry 2001: the ranking holds 2000 at most");
  EXPECT_EQ(failureOf([&] { ranker_.rankCount(kRankTableEnd + 1); }),
            "there is no ranked entry 2001: the ranking holds 2000 at most");
}

struct DisplayCase {
  std::string_view name;
  int count;
  std::string_view displayName;   // 18 bytes
  std::string_view displayCount;  // 3 bytes, or the whole of a longer count
  const char* why;
};

TEST_F(RankerTest, DisplayFieldsAre18BytesAndAtLeast3) {
  const DisplayCase cases[] = {
      {"FOO.ZIP"sv, 3, "FOO.ZIP           "sv, "3  "sv, "one digit and two spaces"},
      {"ABCDEFGHIJKL"sv, 10, "ABCDEFGHIJKL      "sv, "10 "sv,
       "a 12-byte name and six spaces; two digits and one space"},
      {"ABCDEFGHIJKLMNOP"sv, 99, "ABCDEFGHIJKL      "sv, "99 "sv,
       "a longer name is cut to 12 bytes before the six spaces"},
      {""sv, 100, "                  "sv, "100"sv, "the empty name is 18 spaces"},
      {" LEAD"sv, 999, " LEAD             "sv, "999"sv, "a leading space stays"},
      {"A,B.ZIP"sv, 1000, "A,B.ZIP           "sv, "1000"sv,
       "a comma inside the quotes stays; 1000 shows whole"},
      {"B"sv, 12345, "B                 "sv, "12345"sv, "five digits whole"},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Guards the table above against a miscounted space, which would otherwise look like a failure
    // of the Ranker.
    ASSERT_EQ(c.displayName.size(), 18u);
    ASSERT_GE(c.displayCount.size(), 3u);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile(kTallyFile, tallyRecords({{std::string(c.name), c.count}}));
    Ranker ranker(files);
    const DisplayRows rows = ranker.rank();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name.view(), c.displayName);
    EXPECT_EQ(rows[0].count.view(), c.displayCount);
  }
}

// B comes before A although both have count 1, so the rows must follow the exchanged order and not
// that of the tally.
TEST_F(RankerTest, DisplayRowsFollowTheRankOrder) {
  const DisplayRows rows = rank({{"A", 1}, {"B", 1}, {"C", 2}});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name.view(), "C                 "sv);
  EXPECT_EQ(rows[0].count.view(), "2  "sv);
  EXPECT_EQ(rows[1].name.view(), "B                 "sv);
  EXPECT_EQ(rows[2].name.view(), "A                 "sv);
  EXPECT_EQ(rows[2].count.view(), "1  "sv);
}

TEST_F(RankerTest, EachFileIsClosedBeforeTheNextStep) {
  rank({{"A", 1}, {"B", 2}});
  std::vector<std::string> steps;
  for (const std::string& op : fs_.operations()) {
    // rfind with position 0 matches only at the start, so it works as a prefix test. "open-" takes
    // in both reading and writing; other operations, such as reads and writes, are left out.
    if (op.rfind("open-", 0) == 0 || op.rfind("close ", 0) == 0) steps.push_back(op);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"open-read file3.dat", "close file3.dat",
                                             "open-write file4.dat", "close file4.dat",
                                             "open-read file4.dat", "close file4.dat"}));
}

TEST_F(RankerTest, TheRankedFileIsReplacedAndReadBackNotTheTables) {
  // An earlier ranked file is emptied first; the display rows come from what
  // this run wrote to it.
  fs_.addFile(kRankedFile, std::string(20000, 'x'));
  // The new file has 500 rows of 18 bytes, 9000 in all, so anything left of the 20000 old bytes
  // would show up behind them.
  const DisplayRows rows = rank({{"NEW.ZIP", 4}});
  EXPECT_TRUE(sameBytes(rankedFile({{"NEW.ZIP", 4}}), contentsOf(kRankedFile)));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name.view(), "NEW.ZIP           "sv);
}

// One way for the ranking to fail, through the number of tally records or through an operation
// made to fail, with the message expected and the state file4.dat is left in.
struct RankFailureCase {
  std::optional<int> tallyRecords;  // records in file3.dat; none: no file
  const char* operation;            // made to fail, "" for none
  const char* path;
  int error;
  const char* message;
  bool rankedFileComplete;  // file4.dat holds its 500 rows afterwards
  const char* why;
};

// The cases follow the order of the run, from opening the tally to reading the ranked file back,
// then the two size limits. 501 records fit the rank tables but not the 500 rows of the file, so
// the failure comes only at the read-back; 2001 are refused before the file is complete.
TEST_F(RankerTest, FailuresEndTheRankingWithTheirCause) {
  const RankFailureCase cases[] = {
      {std::nullopt, "", "", 0, "cannot open 'file3.dat': No such file or directory", false,
       "no tally file"},
      {3, "read", "file3.dat", EIO, "cannot read 'file3.dat': Input/output error", false,
       "the tally file cannot be read"},
      {3, "open-write", "file4.dat", EROFS, "cannot create 'file4.dat': Read-only file system",
       false, "the ranked file cannot be created"},
      {3, "write", "file4.dat", ENOSPC, "cannot write 'file4.dat': No space left on device", false,
       "the disk is full"},
      {3, "open-read", "file4.dat", EMFILE, "cannot open 'file4.dat': Too many open files", true,
       "the ranked file cannot be opened again; it stays as written"},
      {3, "read", "file4.dat", EIO, "cannot read 'file4.dat': Input/output error", true,
       "the ranked file cannot be read back"},
      {501, "", "", 0, "cannot read 'file4.dat': no data left where an item was expected", true,
       "more rows than the ranked file holds drive the read-back past its end"},
      {2001, "", "", 0,
       "cannot rank 'file3.dat': it holds more than 2000 names, the most it can rank", false,
       "more records than the rank tables hold"},
  };
  for (const RankFailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem fs;
    FileTable files(fs);
    if (c.tallyRecords) {
      std::vector<TallyEntry> tally;
      for (int n = 0; n < *c.tallyRecords; ++n) tally.push_back({fileName(n), 1});
      fs.addFile(kTallyFile, tallyRecords(tally));
    }
    // An empty operation text starts with its NUL terminator, so the condition is false and
    // nothing is made to fail.
    if (*c.operation) fs.failOn(c.operation, c.path, c.error);
    Ranker ranker(files);
    EXPECT_EQ(failureOf([&] { ranker.rank(); }), c.message);
    const std::string ranked = fs.contents(kRankedFile).value_or("");
    // A missing or partly written file has fewer than 500 line feeds and so counts as incomplete.
    EXPECT_EQ(std::count(ranked.begin(), ranked.end(), '\n') == 500, c.rankedFileComplete);
    // Whichever step failed, no file may stay open behind it.
    EXPECT_FALSE(files.anyOpen());
  }
}

}  // namespace
}  // namespace qtally
