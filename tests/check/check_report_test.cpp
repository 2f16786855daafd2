// The report of --check on boards held in memory: a log for each cause of a
// surprising bulletin, with the line that names it, and the figures of the
// report against a real run on the same random logs.

#include "check/check_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/civil_date.h"
#include "bulletins/mono_bulletin.h"
#include "files/memory_file_system.h"
#include "records/report_text.h"
#include "records/work_files.h"
#include "run/run_driver.h"
#include "support/callers_log.h"
#include "support/random_callers_log.h"
#include "support/screen_console.h"

namespace qtally {
namespace {

using namespace std::string_literals;

constexpr char kConfig[] = "Test board\r\nSysop\r\nCALLERS.LOG\r\nTODAY.ANS\r\nTODAY.BUL\r\n";
// The same day as kClock, in the form the log uses; change the two together, and kYesterday with
// them.
constexpr char kToday[] = "12/23/26";
constexpr char kYesterday[] = "12/22/26";
const FixedClock kClock{CivilDate{2026, 12, 23}};

// What one call of check() brings back: the printed texts and also the findings as values, so that
// figures can be compared without parsing the report.
struct Checked {
  int status = -1;
  std::string report;
  std::string errors;
  CheckFindings findings;
};

// Runs the check on a new file system that holds just the settings and the log, so every call also
// proves that the check leaves no file behind.
Checked check(const std::string& log, const std::string& config = kConfig) {
  MemoryFileSystem fs;
  fs.addFile("qtally.cfg", config);
  fs.addFile("CALLERS.LOG", log);
  std::ostringstream out;
  std::ostringstream errors;
  Checked result;
  result.status = runCheck(fs, kClock, out, errors, &result.findings);
  result.report = out.str();
  result.errors = errors.str();
  // Nothing but what it read, and no lock: a run may go on meanwhile.
  EXPECT_EQ(fs.fileNames(), (std::vector<std::string>{"CALLERS.LOG", "qtally.cfg"}));
  for (const std::string& op : fs.operations()) {
    // A search backwards from position 0 can match at the beginning alone, so this asks whether
    // the operation starts with "lock".
    EXPECT_EQ(op.rfind("lock", 0), std::string::npos) << op;
  }
  return result;
}

// Looks for a whole line, not a part of one, by searching with an LF on both sides. The LF put in
// front of the report lets its first line match too; the last line needs its own line end.
bool hasLine(const std::string& report, std::string_view line) {
  // Built by appending: GCC 12 at -O3 warns falsely of "\n" + a string.
  std::string lines = "\n";
  lines += report;
  std::string wanted = "\n";
  wanted += line;
  wanted += "\n";
  return lines.find(wanted) != std::string::npos;
}

// A connection line whose date begins `fromEnd` bytes before its end, then
// `spaces` spaces.
std::string callDatedFromEnd(std::string_view speed, std::string_view date, std::size_t fromEnd,
                             std::size_t spaces = 0) {
  // The date takes 8 bytes and "Caller" 6, so the padding is the rest: for 40 it is 26 spaces.
  // fromEnd must be at least 14, or the unsigned subtraction wraps. The trailing spaces come after
  // the counted end and do not shift the date's distance.
  return "Connected at " + std::string(speed) + "  " + std::string(date) +
         std::string(fromEnd - 8 - 6, ' ') + "Caller" + std::string(spaces, ' ') + "\r\n";
}

// Downloads of `count` names, F1000.ZIP and on, once each.
std::string manyNames(int count) {
  std::string log;
  for (int i = 0; i < count; ++i) {
    std::string name = "F";  // appended to, as GCC 12 at -O3 warns falsely of "F" + a string
    name += std::to_string(1000 + i);
    name += ".ZIP";
    log += downloadLine(name);
  }
  return log;
}

TEST(CheckReportTest, EachCauseOfASurprisingBulletinIsNamed) {
  const std::string call = connectLine("2400", kToday);
  const std::string downloads = downloadLine("DOOM19S.ZIP") + downloadLine("PKZ204G.EXE");
  const std::string lfCall = [&] {
    std::string lf = call + downloads;
    std::string out;
    for (char c : lf) {
      if (c != '\r') out += c;
    }
    return out;
  }();
  struct Case {
    std::string log;
    std::string line;
    const char* why;
  };
  const Case kCases[] = {
      {lfCall, "  line ends: LF only", "LF line ends"},
      {lfCall,
       "warning: the log's lines end with LF only: qtally reads it as one line; convert it to "
       "CR LF line ends (unix2dos) or have the board write DOS text",
       "LF line ends, and what to do"},
      {callDatedFromEnd("2400", kToday, 40) + downloads,
       "  line 1: 'at 2400' takes the date 39 bytes before the item's end, the date 12/23/26 "
       "stands 40 before it; the run reads '2/23/26 '",
       "a date one column off"},
      {callDatedFromEnd("2400", kToday, 36, 3) + downloads,
       "  line 1: 'at 2400' takes the date 39 bytes before the item's end, the date 12/23/26 "
       "stands 36 before it; the run reads '0  12/23'; the line ends in 3 spaces, which the scan "
       "drops",
       "trailing spaces after a connection line"},
      {"Connected at 2400  12/23/26      08:12  Kessler, Walt          Node 1\r\n" + downloads,
       "  line 1: 'at 2400' takes the date 39 bytes before the item's end, the date 12/23/26 "
       "stands 28 before it; the run reads 'd at 240'; a comma in the line ends the item",
       "a comma in a caller's name"},
      {call + connectLine("300", kToday) + downloads,
       "warning: the speed 'at 300' on 1 line (the first is line 2) is no connection marker: "
       "those calls are not seen, and their downloads count for the call before them",
       "speed 300"},
      {call + connectLine("115200", kToday) + downloads,
       "warning: the speed 'at 115200' on 1 line (the first is line 2) is no connection marker: "
       "those calls are not seen, and their downloads count for the call before them",
       "speed 115200"},
      {connectLine("2400", kYesterday) + downloads,
       "verdict: no downloads today: the last call in the log is dated 12/22/26, today is "
       "12/23/26",
       "the last call dated yesterday"},
      {call + downloads + "\x1a" + call + downloads,
       "  ended: at a Ctrl-Z (byte 26) at byte offset " +
           std::to_string(call.size() + downloads.size()) + ", line 4; the " +
           std::to_string(call.size() + downloads.size()) + " bytes after it are not read",
       "a Ctrl-Z half-way"},
      {call + downloadLine("DOOM19S.ZIP") + "   Read bulletin, \"Welcome\r\n" + call + downloads,
       "  ended: at the end of the file, inside a quoted item: the double quote at line 3 (byte "
       "offset " +
           std::to_string(call.size() + downloadLine("DOOM19S.ZIP").size() + 18) +
           ") opens an item that no double quote closes",
       "a stray double quote half-way"},
      {call + "\"Welcome\r\n" + downloads + "\x1a" + call,
       "  that item, and the data, end at the Ctrl-Z (byte 26) at byte offset " +
           std::to_string(call.size() + 10 + downloads.size()) + ", line 5",
       "a stray double quote, then a Ctrl-Z"},
      {call + downloads + connectLine("2400", kYesterday) + downloadLine("OLD.ZIP") + call +
           downloadLine("NEW.ZIP"),
       "  the count was set back by a download of another date, but the bulletins list the "
       "downloads before it too: their rows count 3 downloads against the count of 1",
       "a download of another date between today's"},
      {call + manyNames(149), "  ... and 139 more rows", "more rows than are shown"},
      {call + manyNames(149), "  row 10: F1009.ZIP          1", "the last row shown"},
      {call + "   Downloaded file:\tTAB.ZIP (Z)\r\n" + downloadLine("DOOM19S.ZIP"),
       "  rows the bulletins list: 1; 1 row left out, whose name begins with a control byte",
       "a tab after the colon"},
      {call + downloadLine("LONGERNAME1.ZIP"),
       "  line 2: a name of 13 or more characters: 'Downloaded file: LONGERNAME1.ZIP (Zmodem)'",
       "a name longer than 12 characters"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Checked r = check(c.log);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(hasLine(r.report, c.line)) << r.report;
  }
}

TEST(CheckReportTest, ABulletinPathThatNamesTheLogIsNamedWithTheRunsMessage) {
  const Checked r = check(connectLine("2400", kToday) + downloadLine("DOOM19S.ZIP"),
                          "Test board\r\nSysop\r\nCALLERS.LOG\r\nCALLERS.LOG\r\nTODAY.BUL\r\n");
  EXPECT_EQ(r.status, 0);
  const std::string message =
      "qtally: cannot write the ANSI bulletin 'CALLERS.LOG' (qtally.cfg line 4): it is the callers "
      "log";
  EXPECT_TRUE(hasLine(r.report, "  a run stops here, before it touches a file: " + message))
      << r.report;
  // The verdict gives the same reason without the "qtally: " in front, so the substr keeps the two
  // expected lines tied to one message.
  EXPECT_TRUE(hasLine(r.report, "verdict: no downloads today: a run fails at once: " +
                                    message.substr(std::string("qtally: ").size())))
      << r.report;
}

TEST(CheckReportTest, AFileARunCannotWriteIsForeseenWithTheRunsMessage) {
  struct Case {
    std::string ansi;
    std::string mono;
    std::string failedPath;  // where the file system refuses a write
    int error;
    const char* why;
  };
  const Case kCases[] = {
      {"TODAY.ANS", "NODIR/TODAY.BUL", "", 0, "the mono bulletin in a missing directory"},
      {"BULLDIR", "TODAY.BUL", "", 0, "the ANSI bulletin is a directory"},
      {"", "TODAY.BUL", "", 0, "an empty line 4"},
      {"TODAY.ANS", "TODAY.BUL", "file1.dat", EROFS, "a read-only board directory"},
      {"TODAY.ANS", "TODAY.BUL", "file3.dat", EACCES, "a work file that cannot be written"},
      {"TODAY.ANS", "TODAY.BUL", "TODAY.ANS.qtally-new", EACCES,
       "no new file can be made beside the ANSI bulletin"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string config =
        "Test board\r\nSysop\r\nCALLERS.LOG\r\n" + c.ansi + "\r\n" + c.mono + "\r\n";
    const std::string log = connectLine("2400", kToday) + downloadLine("DOOM19S.ZIP");
    auto board = [&](MemoryFileSystem& fs) {
      fs.addFile("qtally.cfg", config);
      fs.addFile("CALLERS.LOG", log);
      fs.addDirectory("BULLDIR");
      if (c.error == 0) return;
      fs.failOn("probe-write", c.failedPath, c.error);
      fs.failOn("open-write", c.failedPath, c.error);
      fs.failOn("create-sibling", c.failedPath.substr(0, c.failedPath.find(".qtally-new")),
                c.error);
    };
    MemoryFileSystem runFs;
    board(runFs);
    ScreenConsole screen;
    std::ostringstream runErrors;
    EXPECT_EQ(RunDriver(runFs, screen, kClock, runErrors).run(), 1);

    MemoryFileSystem checkFs;
    board(checkFs);
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(runCheck(checkFs, kClock, out, errors), 0) << errors.str();
    const std::string report = out.str();
    const std::string message = runErrors.str().substr(std::string("qtally: ").size());
    EXPECT_NE(report.find(", but a run fails at once: " + message), std::string::npos)
        << message << report;
    EXPECT_NE(report.find("\nwarning: "), std::string::npos) << report;
  }
}

TEST(CheckReportTest, BothBulletinsThatARunCannotWriteGetAWarningEach) {
  const Checked r =
      check(connectLine("2400", kToday) + downloadLine("DOOM19S.ZIP"),
            "Test board\r\nSysop\r\nCALLERS.LOG\r\nANSI/TODAY.ANS\r\nMONO/TODAY.BUL\r\n");
  EXPECT_EQ(r.status, 0);
  for (const char* line :
       {"warning: qtally.cfg line 5, the mono bulletin 'MONO/TODAY.BUL': a run cannot write it (No "
        "such file or directory): a directory on the path does not exist: make it, or correct the "
        "line",
        "warning: qtally.cfg line 4, the ANSI bulletin 'ANSI/TODAY.ANS': a run cannot write it (No "
        "such file or directory): a directory on the path does not exist: make it, or correct the "
        "line",
        "verdict: today has 1 download of 1 name, but a run fails at once: cannot create the mono "
        "bulletin 'MONO/TODAY.BUL' (qtally.cfg line 5): No such file or directory"}) {
    EXPECT_TRUE(hasLine(r.report, line)) << line << "\n" << r.report;
  }
}

// The new files of runs killed outright, beside a bulletin or the tally
// file, are listed with their age so that the sysop can delete them.
TEST(CheckReportTest, NewFilesLeftByKilledRunsAreListedWithTheirAge) {
  MemoryFileSystem fs;
  fs.addFile("qtally.cfg", "b\r\ns\r\nCALLERS.LOG\r\nTODAY.ANS\r\nbulletins/TODAY.BUL\r\n");
  fs.addFile("CALLERS.LOG", connectLine("2400", kYesterday));
  fs.addDirectory("bulletins");
  fs.addFile("bulletins/TODAY.BUL.1234-1.qtally-new", "");
  fs.setNow(40);
  fs.addFile("file3.dat.77-2.qtally-new", "\"A.ZIP\",1\r\n");
  fs.addFile("TODAY.ANSI.5-1.qtally-new", "another file's");
  fs.setNow(3 * 86400 + 100);
  fs.addFile("TODAY.ANS.qtally-new", "of an earlier version");
  fs.setNow(3 * 86400 + 190);
  std::ostringstream out;
  std::ostringstream errors;
  ASSERT_EQ(runCheck(fs, kClock, out, errors), 0) << errors.str();
  const std::string report = out.str();
  for (const char* line : {
           "  left by a run that was killed: 'TODAY.ANS.qtally-new', 90 seconds old",
           "  left by a run that was killed: 'bulletins/TODAY.BUL.1234-1.qtally-new', 3 days old",
           "  left by a run that was killed: 'file3.dat.77-2.qtally-new', 3 days old",
           "warning: 3 files left by runs that were killed (the first 'TODAY.ANS.qtally-new'): no "
           "run uses them again; delete them",
       }) {
    EXPECT_TRUE(hasLine(report, line)) << line << "\n" << report;
  }
  EXPECT_EQ(report.find("TODAY.ANSI"), std::string::npos) << report;
  EXPECT_EQ(check(connectLine("2400", kYesterday)).report.find("killed"), std::string::npos);
}

// A file system that keeps the last bytes of each work file a run deletes.
class KeepingFileSystem : public MemoryFileSystem {
 public:
  int remove(const std::string& path) override {
    // The bytes have to be read before the base class deletes the file. A path that does not exist
    // adds no entry, and a second deletion of the same path replaces the earlier bytes.
    if (std::optional<std::string> bytes = contents(path)) removed[path] = *bytes;
    return MemoryFileSystem::remove(path);
  }
  std::map<std::string, std::string> removed;
};

// Reads a tally file back into name and count pairs in file order. It expects well-formed records,
// each ended by CR LF, and checks nothing itself.
std::vector<std::pair<std::string, Count>> tallyRecords(std::string_view file) {
  // "NAME",count per line; a name holds no double quote.
  std::vector<std::pair<std::string, Count>> records;
  std::size_t at = 0;
  while (at < file.size()) {
    // `at` is on the opening quote. In "A.ZIP",3 with its CR LF the closing quote is at 6, the
    // count starts at 6 + 2 = 8, the CR LF is at 9 and the next record at 11.
    const std::size_t close = file.find('"', at + 1);
    // Searching from the closing quote passes over any CR LF inside the name.
    const std::size_t end = file.find("\r\n", close);
    records.emplace_back(std::string(file.substr(at + 1, close - at - 1)),
                         std::stof(std::string(file.substr(close + 2, end - close - 2))));
    at = end + 2;
  }
  return records;
}

// The digits of `text` in order, the thousands' commas of the report and
// the spaces of the screen left out.
std::string digitsOf(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// The report's count against the one the run's status screen shows.
void expectTheScreensCount(const std::string& report, const ScreenConsole& screen) {
  constexpr std::string_view kLabel = "Today's Downloads = ";
  constexpr std::string_view kFact = "\n  the count a run shows: ";
  std::string shown = "<no count on the screen>";
  for (int row = 1; row <= 25; ++row) {
    const std::string text = screen.rowText(row);
    if (const std::size_t at = text.find(kLabel); at != std::string::npos) {
      shown = digitsOf(text.substr(at + kLabel.size()));
    }
  }
  const std::size_t at = report.find(kFact);
  ASSERT_NE(at, std::string::npos) << report;
  const std::size_t end = report.find('\n', at + kFact.size());
  EXPECT_EQ(digitsOf(report.substr(at + kFact.size(), end - at - kFact.size())), shown);
}

// What the report shows after "  row N: ", or "(no row N)".
std::string rowOfReport(const std::string& report, std::size_t n) {
  const std::string label = "\n  row " + std::to_string(n) + ": ";
  const std::size_t at = report.find(label);
  if (at == std::string::npos) return "(no row " + std::to_string(n) + ")";
  const std::size_t from = at + label.size();
  return report.substr(from, report.find('\n', from) - from);
}

// A row as --check shows it (a control byte as \xNN) in the bulletin's form,
// where each control byte of a name is a '?'.
std::string asTheBulletinsShowIt(const std::string& shown) {
  std::string bytes;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(shown[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(shown[i + 3]))) {
      const int byte = std::stoi(shown.substr(i + 2, 2), nullptr, 16);
      if (byte < 32 || byte == 127) {
        bytes += '?';
        i += 3;
        continue;
      }
    }
    bytes += shown[i];
  }
  return bytes;
}

// The rows the report shows, and the number it says the bulletins list,
// against the rows of the run's mono bulletin.
void expectTheBulletinsRows(const std::string& report, const std::string& mono) {
  if (mono == mono_bulletin::noDownloadsBytes()) {
    EXPECT_TRUE(hasLine(report,
                        "  no downloads: both bulletins would show the \"No Downloads "
                        "Yet\" box"))
        << report;
    return;
  }
  // A row is 56 bytes at its fixed place: a name may hold a CR LF.
  constexpr std::size_t kRowBytes = 56;
  constexpr std::size_t kRowOpenEnd = 29;    // 27 spaces, a bar, a space
  constexpr std::size_t kRowCloseBytes = 5;  // two spaces, a bar, CR LF
  const std::string frame = mono_bulletin::rankedBytes({});
  std::size_t head = 0;
  for (int line = 0; line < 4; ++line) head = frame.find("\r\n", head) + 2;
  ASSERT_GE(mono.size(), frame.size());
  ASSERT_EQ((mono.size() - frame.size()) % kRowBytes, 0u) << visibleBytes(mono);
  const std::size_t rows = (mono.size() - frame.size()) / kRowBytes;
  EXPECT_NE(report.find("; the bulletins would list " + std::to_string(rows) + "\n"),
            std::string::npos)
      << rows << " rows in the bulletin\n"
      << report;
  for (std::size_t k = 0; k < rows && k < 10; ++k) {
    const std::string line = mono.substr(head + k * kRowBytes, kRowBytes);
    std::string shown = line.substr(kRowOpenEnd, line.size() - kRowOpenEnd - kRowCloseBytes);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(asTheBulletinsShowIt(rowOfReport(report, k + 1)), shown)
        << "row " << k + 1 << " of the bulletin: " << visibleBytes(shown) << "\n"
        << report;
  }
  const std::string pastTheLast =
      "\n  row " + std::to_string(std::min<std::size_t>(rows, 10) + 1) + ": ";
  EXPECT_EQ(report.find(pastTheLast), std::string::npos) << report;
  if (rows > 10) {
    EXPECT_TRUE(hasLine(
        report, "  ... and " + std::to_string(rows - 10) + " more row" + (rows == 11 ? "" : "s")))
        << report;
  }
}

// The figures of --check on `log` against those a real run leaves.
void expectTheFiguresOfARealRun(const std::string& log) {
  KeepingFileSystem fs;
  fs.addFile("qtally.cfg", kConfig);
  fs.addFile("CALLERS.LOG", log);
  ScreenConsole screen;
  std::ostringstream runErrors;
  RunDriver driver(fs, screen, kClock, runErrors);
  const int runStatus = driver.run();

  const Checked r = check(log);
  ASSERT_EQ(runStatus, 0) << runErrors.str();
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.findings.todayCount, driver.todayCount());
  expectTheScreensCount(r.report, screen);
  expectTheBulletinsRows(r.report, fs.contents("TODAY.BUL").value_or(""));
  if (driver.todayCount() == 0) {
    EXPECT_TRUE(r.findings.tally.empty());
    return;
  }
  const std::string list = fs.removed.count(kDownloadList) ? fs.removed[kDownloadList] : "";
  // One "NAME" record per name; a name holds no double quote, but may hold
  // a CR LF of a quoted item.
  const auto records = static_cast<std::size_t>(std::count(list.begin(), list.end(), '"')) / 2;
  EXPECT_EQ(r.findings.namesExtracted, records);
  // The run deletes the tally as thinning left it: the names whose count
  // reached the last pass's threshold.
  std::vector<std::pair<std::string, Count>> thinned;
  for (const auto& record : r.findings.tally) {
    if (record.second >= static_cast<Count>(r.findings.thinningPasses + 1)) {
      thinned.push_back(record);
    }
  }
  EXPECT_EQ(thinned, tallyRecords(fs.removed[kTallyFile]));
  EXPECT_EQ(r.findings.thinningPasses + 1, static_cast<std::size_t>(driver.keepThreshold()));
  EXPECT_EQ(r.findings.rows.size(), thinned.size());
  const std::string verdict = "verdict: today has " + std::to_string(int(driver.todayCount()));
  EXPECT_NE(r.report.find(verdict), std::string::npos) << r.report;
}

TEST(CheckReportTest, TheFiguresAreThoseOfARealRunOnRandomLogs) {
  LogShape shape;
  shape.bytes = 40000;
  // The seeds are set numbers, so the 60 logs are the same each time, and the seed in a failure
  // message is enough to make its log again.
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectTheFiguresOfARealRun(randomLog(seed, shape));
  }
}

// A name that begins with a control byte is ranked, but no bulletin lists
// it: the report's rows and count are those the bulletins list.
TEST(CheckReportTest, TheRowsAreThoseTheBulletinsListOnRandomLogsWithControlBytes) {
  LogShape shape;
  shape.bytes = 6000;
  constexpr std::string_view kPhrase = "Downloaded file: ";
  std::size_t leftOut = 0;
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string log = randomLog(seed, shape);
    // Every third download gets a tab or another control byte after its
    // colon, in place of the space.
    std::size_t nth = 0;
    for (std::size_t at = log.find(kPhrase); at != std::string::npos;
         at = log.find(kPhrase, at + 1)) {
      if (++nth % 3 == 0) log[at + kPhrase.size() - 1] = nth % 2 == 0 ? '\t' : '\x01';
    }
    expectTheFiguresOfARealRun(log);
    const Checked r = check(log);
    leftOut += r.findings.rows.size() - r.findings.listed.size();
  }
  // The logs hold the case this test is about.
  EXPECT_GT(leftOut, 0u);
}

TEST(CheckReportTest, TheThinningIsThatOfARealRun) {
  // 230 names: 40 of them downloaded twice or more, so one pass keeps 40.
  std::string log = connectLine("2400", kToday);
  for (int i = 0; i < 230; ++i) {
    std::string name = "F";  // appended to, as GCC 12 at -O3 warns falsely of "F" + a string
    // Adding 1000 gives every name four digits, so "F1000.ZIP" to "F1229.ZIP" are distinct and, at
    // 9 characters, stay within the 12 that a name may have.
    name += std::to_string(1000 + i);
    name += ".ZIP";
    log += downloadLine(name);
    // The first 40 names get a second download. 230 records are over kTallyLimit, so a pass raises
    // the threshold to 2 and drops the 190 names with a count of 1; 40 are under the limit and
    // thinning stops.
    if (i < 40) log += downloadLine(name);
  }
  // Compares the check with a run first; the assertions after it pin the actual numbers, which an
  // error common to both would otherwise hide.
  expectTheFiguresOfARealRun(log);
  const Checked r = check(log);
  EXPECT_EQ(r.findings.thinningPasses, 1u);
  EXPECT_TRUE(hasLine(r.report, "  ranked, with 40 rows after 1 thinning pass (190 names dropped)"))
      << r.report;
}

}  // namespace
}  // namespace qtally
