/*
 * Checks that a builder turns the download list file1.dat into the unique list file2.dat and the
 * tally file3.dat. The tests put bytes into an in-memory file system, call buildUniqueList() and
 * then buildTally(), and compare the written bytes with literal tables or with a slow model that
 * searches a plain list. One test calls buildTally() alone, and the last ones make the build fail
 * and check the message and what is left behind. Table and random tests make a new file system for
 * each case, while the others share the fixture's.
 */
#include "tally/tally_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/record_reader.h"
#include "records/work_files.h"
#include "support/bytes_diff.h"
#include "support/random.h"
#include "tally/ranker.h"
#include "tally/thinner.h"
#include "tally_fixture.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

class TallyBuilderTest : public TallyTest {
 protected:
  // Runs both steps on the fixture's files. The builder is gone when this returns, so its answer
  // about the download list is kept in existed_ for the test to look at.
  void build() {
    TallyBuilder builder(files_);
    builder.buildUniqueList();
    builder.buildTally();
    existed_ = builder.downloadListExisted();
  }

  bool existed_ = false;
};

// The fields are string_views built from sv literals because some inputs hold NUL bytes: a plain C
// string would end at the first one.
struct BuildCase {
  std::string_view downloads;  // file1.dat
  std::string_view unique;     // file2.dat expected
  std::string_view tally;      // file3.dat expected
  const char* why;
};

// Each row is compared byte for byte, so order, quoting and line ends count as much as the
// numbers. In the row with "C\0", that record and the later "C" are one name, giving "C",2 in the
// place where the first of them stood.
TEST_F(TallyBuilderTest, UniqueListAndTallyInFirstAppearanceOrder) {
  const BuildCase cases[] = {
      {"\"A.ZIP\"\r\n\"B.ZIP\"\r\n\"A.ZIP\"\r\n\"C.ZIP\"\r\n\"A.ZIP\"\r\n\"B.ZIP\"\r\n"sv,
       "\"A.ZIP\"\r\n\"B.ZIP\"\r\n\"C.ZIP\"\r\n"sv,
       "\"A.ZIP\",3\r\n\"B.ZIP\",2\r\n\"C.ZIP\",1\r\n"sv,
       "each name once, counted, in the order it first appears"},
      {"\"FOO.ZIP\"\r\n"sv, "\"FOO.ZIP\"\r\n"sv, "\"FOO.ZIP\",1\r\n"sv,
       "one record gives one name with the count 1"},
      {"\"Z.ZIP\"\r\n\"A.ZIP\"\r\n\"Z.ZIP\"\r\n"sv, "\"Z.ZIP\"\r\n\"A.ZIP\"\r\n"sv,
       "\"Z.ZIP\",2\r\n\"A.ZIP\",1\r\n"sv, "neither alphabetical nor by count"},
      {"\"FOO.ZIP\"\r\n\"foo.zip\"\r\n\"FOO.ZIP\"\r\n"sv, "\"FOO.ZIP\"\r\n\"foo.zip\"\r\n"sv,
       "\"FOO.ZIP\",2\r\n\"foo.zip\",1\r\n"sv, "names differing only in case are two names"},
      {"\"FOO.ZIPE\"\r\n\"FOO.ZIP\"\r\n\"FOO.ZIPE\"\r\n"sv, "\"FOO.ZIPE\"\r\n\"FOO.ZIP\"\r\n"sv,
       "\"FOO.ZIPE\",2\r\n\"FOO.ZIP\",1\r\n"sv, "a trailing extra character makes another name"},
      {"\"\"\r\n\"A\"\r\n\"\"\r\n"sv, "\"\"\r\n\"A\"\r\n"sv, "\"\",2\r\n\"A\",1\r\n"sv,
       "the empty name is listed once and counted"},
      {"\"A \"\r\n\"A\"\r\n\" A\"\r\n"sv, "\"A \"\r\n\"A\"\r\n\" A\"\r\n"sv,
       "\"A \",1\r\n\"A\",1\r\n\" A\",1\r\n"sv, "spaces inside quotes are part of the name"},
      {"  A.ZIP  \r\n\"A.ZIP\"\r\n\"A\0.ZIP\"\r\n"sv, "\"A.ZIP\"\r\n"sv, "\"A.ZIP\",3\r\n"sv,
       "names are compared as the reader gives them: trimmed, NUL bytes dropped"},
      {"\"B\"\r\n\"A\"\r\n\"C\0\"\r\n\"A\"\r\nD\r\n\"C\"\r\n"sv,
       "\"B\"\r\n\"A\"\r\n\"C\"\r\n\"D\"\r\n"sv, "\"B\",1\r\n\"A\",2\r\n\"C\",2\r\n\"D\",1\r\n"sv,
       "records read by the rules byte by byte between records taken whole keep their order"},
      {"\"A\"\r\n\"B\""sv, "\"A\"\r\n\"B\"\r\n"sv, "\"A\",1\r\n\"B\",1\r\n"sv,
       "a last record without a line end counts"},
      {"\"A\"\r\n\x1A\"B\"\r\n"sv, "\"A\"\r\n"sv, "\"A\",1\r\n"sv,
       "a byte 26 ends the download list"},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh file system and table for each row, so that no output of an earlier row can pass for
    // this one's.
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile(kDownloadList, std::string(c.downloads));
    TallyBuilder builder(files);
    builder.buildUniqueList();
    builder.buildTally();
    EXPECT_TRUE(builder.downloadListExisted());
    // "<missing>" stands in for a file that was not written, so the failure shows that instead of
    // an empty text.
    EXPECT_TRUE(sameBytes(c.unique, fs.contents(kUniqueList).value_or("<missing>")));
    EXPECT_TRUE(sameBytes(c.tally, fs.contents(kTallyFile).value_or("<missing>")));
    EXPECT_EQ(fs.contents(kDownloadList), std::string(c.downloads));
    // The builder is still alive here, so the files must have been closed by its methods and not
    // by its destructor.
    EXPECT_FALSE(files.anyOpen());
  }
}

TEST_F(TallyBuilderTest, ReadsTheDownloadListOnceWhateverItsLength) {
  std::vector<std::string> downloads;
  for (int i = 0; i < 300; ++i) downloads.push_back(fileName(i % 7));
  fs_.addFile(kDownloadList, nameRecords(downloads));
  build();
  EXPECT_EQ(operationsLike("open-read file1.dat"), 1u);
  // The tally is made without reading the unique list back.
  EXPECT_EQ(operationsLike("open-read file2.dat"), 0u);
  std::vector<TallyEntry> expected;
  // 300 downloads over 7 names: 300 = 42 * 7 + 6, so F0000 to F0005 come 43 times and F0006 comes
  // 42 times.
  for (int n = 0; n < 7; ++n) expected.push_back({fileName(n), n < 6 ? 43 : 42});
  EXPECT_TRUE(sameBytes(tallyRecords(expected), contentsOf(kTallyFile)));
}

// The counts of the tally file as the reader reads them back, added up.
int sumOfCounts(FileTable& files) {
  RecordReader tally(files, kTallyFile);
  int sum = 0;
  // A record is a name and then its count, so the name has to be read, though unused, before the
  // number. "A",3 and "B",2 give 5.
  while (!tally.atEnd()) {
    tally.readItem();
    sum += static_cast<int>(tally.readNumber());
  }
  tally.close();
  return sum;
}

// The model: the plain reading of the rules, a list searched name by name.
std::vector<TallyEntry> modelTally(const std::vector<std::string>& downloads) {
  std::vector<TallyEntry> tally;
  for (const std::string& name : downloads) {
    // Names match only when every byte does, and a new name goes to the end, which keeps
    // first-appearance order: B, A, B gives B 2, A 1.
    auto it = std::find_if(tally.begin(), tally.end(),
                           [&](const TallyEntry& e) { return e.name == name; });
    if (it == tally.end()) {
      tally.push_back({name, 1});
    } else {
      ++it->count;
    }
  }
  return tally;
}

// The unique list and tally built from `downloads` against those of the
// plain list search, and the counts summing to the number of downloads.
void expectTallyOfPlainListSearch(const std::vector<std::string>& downloads) {
  const std::vector<TallyEntry> expected = modelTally(downloads);
  std::vector<std::string> unique;
  for (const TallyEntry& e : expected) unique.push_back(e.name);

  MemoryFileSystem fs;
  FileTable files(fs);
  fs.addFile(kDownloadList, nameRecords(downloads));
  TallyBuilder builder(files);
  builder.buildUniqueList();
  builder.buildTally();
  EXPECT_TRUE(sameBytes(nameRecords(unique), fs.contents(kUniqueList).value_or("")));
  EXPECT_TRUE(sameBytes(tallyRecords(expected), fs.contents(kTallyFile).value_or("")));
  // Reading the counts back also shows that the written records parse; each download was counted
  // once if they add up to the list's length.
  EXPECT_EQ(sumOfCounts(files), static_cast<int>(downloads.size()));
}

TEST_F(TallyBuilderTest, MatchesAPlainListSearchOnRandomLists) {
  // Names close to each other: case, a trailing byte, the empty name.
  const std::vector<std::string> pool = {"",      "A",     "a",      "AB",    "A ",    " A",
                                         "A.ZIP", "a.zip", "A.ZIPX", "B.ZIP", "b.ZIP", "B.ZI"};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random random(seed);
    std::vector<std::string> downloads;
    // The length is drawn once, before the loop. With 12 names in the pool, a list of more than 12
    // must repeat some.
    for (int n = random.between(1, 60); n > 0; --n) downloads.push_back(random.pick(pool));
    expectTallyOfPlainListSearch(downloads);
  }
}

TEST_F(TallyBuilderTest, ManyDistinctNamesMatchThePlainListSearch) {
  // Thousands of names, many of them alike but for case or a last byte, so
  // that the index grows several times while it is filled.
  std::vector<std::string> pool;
  // Each n adds three names, such as F0007.ZIP, f0007.ZIP and F0007.ZIPE, which makes 4500
  // different ones.
  for (int n = 0; n < 1500; ++n) {
    pool.push_back(fileName(n));
    std::string lower = fileName(n);
    lower[0] = 'f';
    pool.push_back(lower);
    pool.push_back(fileName(n) + "E");
  }
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random random(seed);
    std::vector<std::string> downloads;
    for (int n = 0; n < 8000; ++n) downloads.push_back(random.pick(pool));
    // Guards the test's own input: with few distinct names the index would not have to grow much
    // and the comparison would prove little.
    ASSERT_GT(modelTally(downloads).size(), 2000u);
    expectTallyOfPlainListSearch(downloads);
  }
}

TEST_F(TallyBuilderTest, AMissingDownloadListIsAnEmptyOne) {
  build();
  EXPECT_FALSE(existed_);
  // Compared as an optional, so a file that was never created fails here: both outputs must exist
  // and be empty.
  EXPECT_EQ(fs_.contents(kUniqueList), "");
  EXPECT_EQ(fs_.contents(kTallyFile), "");
  EXPECT_FALSE(fs_.exists(kDownloadList));
  EXPECT_EQ(operationsLike("open-read file1.dat"), 0u);

  // The rest of the tally then has nothing to thin and no row to rank.
  Count keepThreshold = 1;
  int passes = 0;
  Thinner(files_, keepThreshold).thinWhileOverLimit([&] { ++passes; });
  EXPECT_EQ(passes, 0);
  Ranker ranker(files_);
  EXPECT_TRUE(ranker.rank().empty());
  EXPECT_EQ(ranker.rowCount(), 0u);
}

// Calling buildUniqueList() first is not required: buildTally() alone leaves both files as the two
// calls would.
TEST_F(TallyBuilderTest, BuildTallyAloneReadsTheDownloadListFirst) {
  fs_.addFile(kDownloadList, nameRecords({"B", "A", "B"}));
  TallyBuilder builder(files_);
  builder.buildTally();
  EXPECT_TRUE(builder.downloadListExisted());
  EXPECT_EQ(fs_.contents(kUniqueList), nameRecords({"B", "A"}));
  EXPECT_EQ(fs_.contents(kTallyFile), tallyRecords({{"B", 2}, {"A", 1}}));
}

struct FailureCase {
  std::string_view downloads;
  const char* operation;  // made to fail, "" for none
  const char* path;
  int error;
  const char* message;
  // Whether file2.dat exists after the failure. Trouble with file1.dat, or in creating file2.dat,
  // leaves none; trouble with file3.dat comes later and leaves it in place.
  bool uniqueListMade;
  const char* why;
};

// The first two rows set an existing list without names apart from a missing one: the former is an
// error, the latter gives empty outputs.
TEST_F(TallyBuilderTest, FailuresEndTheBuildWithTheirCause) {
  const FailureCase cases[] = {
      {""sv, "", "", 0, "cannot read 'file1.dat': no data left where an item was expected", false,
       "an existing download list holds at least one name"},
      {"   "sv, "", "", 0, "cannot read 'file1.dat': no data left where an item was expected",
       false, "only spaces before the end are no item either"},
      {"\"A\"\r\n"sv, "open-read", "file1.dat", EACCES,
       "cannot open 'file1.dat': Permission denied", false,
       "a download list that is there but cannot be opened"},
      {"\"A\"\r\n"sv, "read", "file1.dat", EIO, "cannot read 'file1.dat': Input/output error",
       false, "a read error on the download list"},
      {"\"A\"\r\n"sv, "open-write", "file2.dat", EROFS,
       "cannot create 'file2.dat': Read-only file system", false,
       "the unique list cannot be created"},
      {"\"A\"\r\n"sv, "open-update", "file3.dat", ENOSPC,
       "cannot open 'file3.dat' for appending: No space left on device", true,
       "the tally file cannot be created"},
      {"\"A\"\r\n"sv, "write", "file3.dat", ENOSPC,
       "cannot write 'file3.dat': No space left on device", true,
       "the disk is full when the tally is written"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile(kDownloadList, std::string(c.downloads));
    // Rows with an empty operation fail through their bytes alone, so nothing is set to fail for
    // them.
    if (*c.operation) fs.failOn(c.operation, c.path, c.error);
    TallyBuilder builder(files);
    EXPECT_EQ(failureOf([&] {
                builder.buildUniqueList();
                builder.buildTally();
              }),
              c.message);
    EXPECT_EQ(fs.contents(kUniqueList).has_value(), c.uniqueListMade);
    // True even where the list could not be opened or read: the answer is about being there, not
    // about being readable.
    EXPECT_TRUE(builder.downloadListExisted());
  }
}

// A directory counts as existing, so it is reported as an error and not taken for a missing, and
// so empty, list.
TEST_F(TallyBuilderTest, ADirectoryInPlaceOfTheDownloadListFails) {
  fs_.addDirectory(kDownloadList);
  TallyBuilder builder(files_);
  EXPECT_EQ(failureOf([&] { builder.buildUniqueList(); }),
            "cannot open 'file1.dat': Is a directory");
  EXPECT_TRUE(builder.downloadListExisted());
  EXPECT_FALSE(fs_.exists(kUniqueList));
}

}  // namespace
}  // namespace qtally
