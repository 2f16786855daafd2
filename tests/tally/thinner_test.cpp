#include "tally/thinner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/system_file_system.h"
#include "files/whole_file.h"
#include "records/record_writer.h"
#include "records/work_files.h"
#include "support/bytes_diff.h"
#include "support/random.h"
#include "support/temporary_directory.h"
#include "support/temporary_files.h"
#include "tally_fixture.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

// The new tally file that the copy writes before it takes file3.dat's place.
const std::string kNewTally = temporaryFileOf(kTallyFile);

// A tally of `names` entries F0000.ZIP, F0001.ZIP, ... with the counts that
// `countOf` gives by position.
std::vector<TallyEntry> tallyOf(int names, const std::function<int(int)>& countOf) {
  std::vector<TallyEntry> tally;
  for (int n = 0; n < names; ++n) tally.push_back({fileName(n), countOf(n)});
  return tally;
}

// The entries of `tally` whose count is at least `threshold`, in tally order.
std::vector<TallyEntry> countsFrom(const std::vector<TallyEntry>& tally, int threshold) {
  std::vector<TallyEntry> kept;
  for (const TallyEntry& e : tally) {
    if (e.count >= threshold) kept.push_back(e);
  }
  return kept;
}

// Only the opening and closing of files and the steps of the copy, in order.
std::vector<std::string> fileSteps(const std::vector<std::string>& operations) {
  std::vector<std::string> steps;
  for (const std::string& op : operations) {
    if (op.rfind("read ", 0) == 0 || op.rfind("write ", 0) == 0 || op.rfind("seek ", 0) == 0 ||
        op.rfind("size ", 0) == 0) {
      continue;
    }
    steps.push_back(op);
  }
  return steps;
}

class ThinnerTest : public TallyTest {
 protected:
  // Runs the loop as the run driver does; answers the number of passes.
  int thinLoop() {
    int passes = 0;
    Thinner(files_, keepThreshold_).thinWhileOverLimit([&] { ++passes; });
    return passes;
  }

  Count keepThreshold_ = 1;
};

struct LoopCase {
  std::vector<TallyEntry> tally;
  int passes;    // passes the loop makes
  int keptFrom;  // the names left are those with at least this count
  const char* why;
};

TEST_F(ThinnerTest, PassesDropWholeCountLevelsUntilAtMost200NamesAreLeft) {
  const LoopCase cases[] = {
      {tallyOf(200, [](int) { return 1; }), 0, 1, "exactly 200 names get no pass"},
      {tallyOf(201, [](int) { return 1; }), 1, 2,
       "201 names downloaded once: the first pass keeps nothing"},
      {tallyOf(201, [](int n) { return n == 117 ? 3 : 1; }), 1, 2,
       "200 names of count 1 and one of count 3: the pass leaves that one"},
      {tallyOf(250, [](int) { return 5; }), 5, 6,
       "250 names of count 5: thresholds 2 to 5 keep all, 6 keeps none"},
      {tallyOf(230, [](int n) { return n % 23 < 4 ? 2 + n % 4 : 1; }), 1, 2,
       "40 of 230 names downloaded twice or more: one pass leaves the 40 in order"},
      {tallyOf(400, [](int n) { return n % 8 == 0 ? 1 : 2 + n % 2; }), 2, 3,
       "350 names of count 2 or 3: neither level is split, the count-3 names stay"},
      {tallyOf(201, [](int n) { return n + 1; }), 1, 2,
       "counts 1 to 201: one pass drops the single name of count 1"},
      {tallyOf(200, [](int n) { return 1000 + n; }), 0, 1,
       "200 names of high counts are not thinned either"},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile(kTallyFile, tallyRecords(c.tally));
    Count keepThreshold = 1;
    int passes = 0;
    Thinner(files, keepThreshold).thinWhileOverLimit([&] { ++passes; });

    const std::vector<TallyEntry> kept = countsFrom(c.tally, c.keptFrom);
    EXPECT_EQ(passes, c.passes);
    EXPECT_EQ(keepThreshold, static_cast<Count>(1 + c.passes));
    EXPECT_LE(kept.size(), kTallyLimit);
    EXPECT_TRUE(sameBytes(tallyRecords(kept), fs.contents(kTallyFile).value_or("<missing>")));
    EXPECT_EQ(countTallyRecords(files), kept.size());
    if (c.passes == 0) {
      EXPECT_FALSE(fs.exists(kThinnedTally));
    } else {
      // The last pass's output and the tally file are the same bytes.
      EXPECT_EQ(fs.contents(kThinnedTally), fs.contents(kTallyFile));
    }
    const std::vector<std::string> left = c.passes == 0
                                              ? std::vector<std::string>{kTallyFile}
                                              : std::vector<std::string>{kTallyFile, kThinnedTally};
    EXPECT_EQ(fs.fileNames(), left);
    EXPECT_FALSE(files.anyOpen());
  }
}

TEST_F(ThinnerTest, APassRewritesTheKeptRecordsAndThenCopiesThemOverTheTally) {
  // Records as the reader takes them: spaces around the count, a count with
  // a leading zero, a last line without its line end.
  fs_.addFile(kTallyFile, "\"A.ZIP\",1\r\n\"B.ZIP\", 02 \r\n\"\",3\r\n\"C D\",1\r\n\"E,F\",4");
  int starts = 0;
  Thinner(files_, keepThreshold_).thinPass([&] {
    ++starts;
    // Nothing of the pass has happened when it is announced.
    EXPECT_EQ(keepThreshold_, 1);
    EXPECT_EQ(fs_.operationCount(), 0u);
  });
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(keepThreshold_, 2);
  const std::string_view thinned = "\"B.ZIP\",2\r\n\"\",3\r\n\"E,F\",4\r\n"sv;
  EXPECT_TRUE(sameBytes(thinned, contentsOf(kThinnedTally)));
  EXPECT_TRUE(sameBytes(thinned, contentsOf(kTallyFile)));
  // Both files are closed, the tally first, before the copy starts; the
  // copy, once it has found the tally file a plain file of one name, goes to
  // a new file that then takes its place.
  EXPECT_EQ(
      fileSteps(fs_.operations()),
      (std::vector<std::string>{
          "open-read file3.dat", "open-write file5.dat", "close file3.dat", "close file5.dat",
          "open-read file5.dat", "close file5.dat", "resolve file3.dat", "identify file3.dat",
          "create-sibling file3.dat", "close " + kNewTally, "rename " + kNewTally + " file3.dat"}));
  EXPECT_FALSE(files_.anyOpen());
}

TEST_F(ThinnerTest, AnEmptyPassLeavesAnEmptyTallyFile) {
  fs_.addFile(kTallyFile, tallyRecords({{"A", 1}, {"B", 1}}));
  keepThreshold_ = 1;
  Thinner(files_, keepThreshold_).thinPass({});
  EXPECT_EQ(fs_.contents(kThinnedTally), "");
  EXPECT_EQ(fs_.contents(kTallyFile), "");
  EXPECT_EQ(countTallyRecords(files_), 0u);
}

TEST_F(ThinnerTest, TheThresholdOnlyGrowsFromPassToPass) {
  // The threshold belongs to the run: a second Thinner goes on from it.
  fs_.addFile(kTallyFile, tallyRecords({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}}));
  Thinner(files_, keepThreshold_).thinPass({});
  EXPECT_EQ(contentsOf(kTallyFile), tallyRecords({{"B", 2}, {"C", 3}, {"D", 4}}));
  Thinner(files_, keepThreshold_).thinPass({});
  EXPECT_EQ(keepThreshold_, 3);
  EXPECT_EQ(contentsOf(kTallyFile), tallyRecords({{"C", 3}, {"D", 4}}));
}

TEST_F(ThinnerTest, AfterTheLoopTheThinnedTallyEqualsTheTallyOnRandomTallies) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random random(seed);
    const std::vector<TallyEntry> tally =
        tallyOf(random.between(150, 600), [&](int) { return random.between(1, 12); });
    // The rule: the least k of 2 or more with at most 200 names of count k
    // or more.
    int keptFrom = 1;
    if (tally.size() > kTallyLimit) {
      keptFrom = 2;
      while (countsFrom(tally, keptFrom).size() > kTallyLimit) ++keptFrom;
    }
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile(kTallyFile, tallyRecords(tally));
    Count keepThreshold = 1;
    int passes = 0;
    Thinner(files, keepThreshold).thinWhileOverLimit([&] { ++passes; });
    EXPECT_EQ(passes, keptFrom - 1);
    EXPECT_TRUE(sameBytes(tallyRecords(countsFrom(tally, keptFrom)),
                          fs.contents(kTallyFile).value_or("<missing>")));
    if (passes > 0) {
      EXPECT_EQ(fs.contents(kThinnedTally), fs.contents(kTallyFile));
    }
  }
}

TEST_F(ThinnerTest, TheLoopLeavesWhatPassesMadeOneByOneLeave) {
  // Where every record reads back as it was written, the loop makes only
  // the last pass on the files; where one does not, each pass reads what
  // the one before wrote. Either way the files, the threshold and the
  // passes shown are those of passes made one by one.
  const auto random = [](unsigned seed, int size) {
    Random numbers(seed);
    return tallyOf(size, [&](int) { return numbers.between(1, 40); });
  };
  struct Case {
    std::vector<TallyEntry> tally;
    const char* why;
    std::string more = "";  // bytes after the records
  };
  std::vector<Case> cases = {
      {random(1, 260), "plain records, many passes"},
      {random(2, 900), "plain records, more passes"},
      {random(4, 260), "a count whose record form is not its digits"},
      {random(5, 260), "a name with a NUL byte, which the reader drops"},
      {random(6, 260), "an unquoted name with a double quote, written quoted by a pass",
       "B\"C,30\r\n"},
  };
  cases[2].tally[3].count = 12345678;
  cases[3].tally[11].name = std::string("A\0B.ZIP", 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem oneByOne;
    FileTable oneByOneFiles(oneByOne);
    oneByOne.addFile(kTallyFile, tallyRecords(c.tally) + c.more);
    Count oneByOneThreshold = 1;
    int oneByOnePasses = 0;
    Thinner passes(oneByOneFiles, oneByOneThreshold);
    const std::string oneByOneFailure = failureOf([&] {
      while (countTallyRecords(oneByOneFiles) > kTallyLimit) {
        passes.thinPass([&] { ++oneByOnePasses; });
      }
    });

    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile(kTallyFile, tallyRecords(c.tally) + c.more);
    Count keepThreshold = 1;
    int shown = 0;
    const std::string failure =
        failureOf([&] { Thinner(files, keepThreshold).thinWhileOverLimit([&] { ++shown; }); });

    EXPECT_EQ(failure, oneByOneFailure);
    EXPECT_GT(oneByOnePasses, 0);
    EXPECT_EQ(shown, oneByOnePasses);
    EXPECT_EQ(keepThreshold, oneByOneThreshold);
    EXPECT_TRUE(sameBytes(oneByOne.contents(kTallyFile).value_or("<missing>"),
                          fs.contents(kTallyFile).value_or("<missing>")));
    EXPECT_EQ(oneByOne.contents(kThinnedTally), fs.contents(kThinnedTally));
  }
}

// The current directory moved to a fresh temporary one, removed afterwards.
class ScopedWorkDirectory {
 public:
  ScopedWorkDirectory() : home_(std::filesystem::current_path()) {
    if (made()) std::filesystem::current_path(directory_.path());
  }
  ~ScopedWorkDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(home_, ignored);
  }
  ScopedWorkDirectory(const ScopedWorkDirectory&) = delete;
  ScopedWorkDirectory& operator=(const ScopedWorkDirectory&) = delete;

  bool made() const { return directory_.made(); }

 private:
  std::filesystem::path home_;
  TemporaryDirectory directory_{"qtally-thinner-"};
};

TEST_F(ThinnerTest, TheCopyIsMadeOnTheRealDisk) {
  // The copy goes through the real file system's replacement: a new file
  // beside the tally file, renamed over it.
  const std::vector<TallyEntry> tally = tallyOf(201, [](int n) { return n == 5 ? 3 : 1; });
  const std::string expected = tallyRecords({{fileName(5), 3}});
  ScopedWorkDirectory workDirectory;
  ASSERT_TRUE(workDirectory.made());
  SystemFileSystem disk;
  FileTable diskFiles(disk);
  {
    RecordWriter writer(diskFiles, kTallyFile, WriteMode::kWrite);
    writer.writeBytes(tallyRecords(tally));
    writer.close();
  }
  Count keepThreshold = 1;
  int passes = 0;
  Thinner(diskFiles, keepThreshold).thinWhileOverLimit([&] { ++passes; });
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(readWholeFile(diskFiles, kTallyFile), expected);
  EXPECT_EQ(readWholeFile(diskFiles, kThinnedTally), expected);
  EXPECT_EQ(disk.kind(kNewTally), FileKind::kMissing);
}

struct PassFailureCase {
  const char* operation;
  std::string path;
  int error;
  const char* message;
  bool thinnedTallyWritten;  // the pass's output is complete in file5.dat
  const char* why;
};

TEST_F(ThinnerTest, AFailedPassOrCopyEndsTheLoopWithTheTallyAsItWas) {
  const PassFailureCase cases[] = {
      {"open-read", "file3.dat", EACCES, "cannot open 'file3.dat': Permission denied", false,
       "the tally file cannot be opened"},
      {"read", "file3.dat", EIO, "cannot read 'file3.dat': Input/output error", false,
       "the tally file cannot be read"},
      {"open-write", "file5.dat", EROFS, "cannot create 'file5.dat': Read-only file system", false,
       "the thinned tally cannot be created"},
      {"write", "file5.dat", ENOSPC, "cannot write 'file5.dat': No space left on device", false,
       "the disk is full when the thinned tally is written"},
      {"open-read", "file5.dat", EMFILE, "cannot open 'file5.dat': Too many open files", true,
       "the copy cannot open the thinned tally"},
      {"read", "file5.dat", EIO, "cannot read 'file5.dat': Input/output error", true,
       "the copy cannot read the thinned tally"},
      {"create-sibling", "file3.dat", ENOSPC, "cannot create 'file3.dat': No space left on device",
       true, "the copy cannot create its new tally file"},
      {"write", kNewTally, ENOSPC, "cannot write 'file3.dat': No space left on device", true,
       "the disk is full during the copy"},
      {"close", kNewTally, EIO, "cannot write 'file3.dat': Input/output error", true,
       "the copy's new file cannot be closed"},
      {"rename", kNewTally + " file3.dat", EBUSY,
       "cannot replace 'file3.dat': Device or resource busy", true,
       "the copy cannot take the tally file's place"},
  };
  const std::vector<TallyEntry> tally = tallyOf(260, [](int n) { return 1 + n % 3; });
  const std::string before = tallyRecords(tally);
  const std::string passOutput = tallyRecords(countsFrom(tally, 2));
  for (const PassFailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile(kTallyFile, before);
    Count keepThreshold = 1;
    Thinner thinner(files, keepThreshold);
    fs.failOn(c.operation, c.path, c.error);
    int passes = 0;
    EXPECT_EQ(failureOf([&] { thinner.thinPass([&] { ++passes; }); }), c.message);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(keepThreshold, 2);
    // The tally file holds the pass's input, never a part of its output.
    EXPECT_TRUE(sameBytes(before, fs.contents(kTallyFile).value_or("<missing>")));
    if (c.thinnedTallyWritten) {
      EXPECT_TRUE(sameBytes(passOutput, fs.contents(kThinnedTally).value_or("<missing>")));
    }
    EXPECT_FALSE(fs.exists(kNewTally));
    EXPECT_FALSE(files.anyOpen());
  }
}

TEST_F(ThinnerTest, ACopyThatFailsStopsTheLoopInsteadOfRepeatingThePass) {
  // Were the failed copy ignored, the tally would keep its 260 records and
  // the passes would go on and on with a growing threshold.
  fs_.addFile(kTallyFile, tallyRecords(tallyOf(260, [](int n) { return 1 + n % 3; })));
  fs_.failOn("rename", kNewTally + " file3.dat", EIO);
  int passes = 0;
  EXPECT_EQ(
      failureOf([&] { Thinner(files_, keepThreshold_).thinWhileOverLimit([&] { ++passes; }); }),
      "cannot replace 'file3.dat': Input/output error");
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(keepThreshold_, 2);
}

TEST_F(ThinnerTest, AFullDiskDuringTheCopyFailsTheRun) {
  const std::vector<TallyEntry> tally = tallyOf(201, [](int n) { return 1 + n % 2; });
  const std::string before = tallyRecords(tally);
  const std::string passOutput = tallyRecords(countsFrom(tally, 2));
  fs_.addFile(kTallyFile, before);
  // Room for the tally and the thinned tally, one byte short of the copy.
  fs_.setCapacity(before.size() + 2 * passOutput.size() - 1);
  EXPECT_EQ(failureOf([&] { thinLoop(); }), "cannot write 'file3.dat': No space left on device");
  EXPECT_EQ(contentsOf(kTallyFile), before);
  EXPECT_EQ(contentsOf(kThinnedTally), passOutput);
  EXPECT_FALSE(fs_.exists(kNewTally));
}

struct CountCase {
  std::string_view tally;
  std::size_t records;
  const char* why;
};

TEST_F(ThinnerTest, CountTallyRecordsReadsTheFileToItsEnd) {
  const CountCase cases[] = {
      {""sv, 0, "an empty tally file"},
      {"\"A\",1\r\n"sv, 1, "one record"},
      {"\"A\",1\r\n\"B\",2"sv, 2, "a last record without a line end"},
      {"\"A\",1\r\n\x1A\"B\",2\r\n"sv, 1, "a byte 26 ends the data"},
      {"\"A,B\",1\r\n\"\",2\r\n"sv, 2, "a comma inside quotes and an empty name"},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem fs;
    FileTable files(fs);
    fs.addFile(kTallyFile, std::string(c.tally));
    EXPECT_EQ(countTallyRecords(files), c.records);
    EXPECT_FALSE(files.anyOpen());
  }
}

TEST_F(ThinnerTest, CountTallyRecordsFailsOnAMissingOrCutTally) {
  EXPECT_EQ(failureOf([&] { countTallyRecords(files_); }),
            "cannot open 'file3.dat': No such file or directory");
  fs_.addFile(kTallyFile, "\"A\",1\r\n\"B\"\r\n");
  EXPECT_EQ(failureOf([&] { countTallyRecords(files_); }),
            "cannot read 'file3.dat': no data left where a number was expected");
  EXPECT_FALSE(files_.anyOpen());
}

}  // namespace
}  // namespace qtally
