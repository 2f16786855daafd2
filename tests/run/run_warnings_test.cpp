// The warnings of a run that succeeds, through the built program on a real
// board and in memory: at most one line per kind on standard error, each
// saying what was seen and what to do, the bulletins as without them, and
// none for a clean log. Runs from cron used to say nothing of a log that
// the scan could not read to its end, or read wrongly.

#include "run/run_warnings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "files/memory_file_system.h"
#include "files/system_file_system.h"
#include "records/report_text.h"
#include "run/board_run.h"
#include "run/run_driver.h"
#include "run/terminal_console.h"
#include "support/callers_log.h"
#include "support/program_board.h"

namespace qtally {
namespace {

// Each kind of warning opens with this prefix, so a case that expects several kinds joins whole
// lines, each with its own prefix and line end.
constexpr char kWarning[] = "qtally: warning: ";
constexpr char kLogNamed[] = "the callers log 'CALLERS.LOG' (qtally.cfg line 3)";

// `offset` counts from 0 and so equals the number of bytes before the Ctrl-Z; `after` leaves out
// the Ctrl-Z itself. With a Ctrl-Z placed straight after `call`, the offset is call.size().
std::string ctrlZWarning(std::size_t offset, std::size_t after) {
  return std::string(kWarning) + "the scan of " + kLogNamed +
         " stopped at a Ctrl-Z (byte 26) at byte offset " + withThousands(offset) + ", and the " +
         countOf(after, "byte") +
         " after it were not read: remove that byte 26 from the log (qtally --check names its "
         "line)\n";
}

// `downloads` goes into the middle of the sentence and brings its own leading comma or space:
// either the count of downloads taken as today's, or the words that there is no download line.
std::string noCallWarning(const std::string& downloads) {
  return std::string(kWarning) + kLogNamed +
         " holds no connection line that qtally knows ('at 1200' to 'at 57600')" + downloads +
         "; is line 3 of qtally.cfg the board's callers log? docs/callers_log.md shows the lines "
         "qtally reads\n";
}

// The caller passes count and verb together so that they agree: "1 line" with "ends", "2 lines"
// with "end".
std::string lineEndWarning(const std::string& lines, const char* verb) {
  return std::string(kWarning) + lines + " of " + kLogNamed + " " + verb +
         " in LF alone: qtally reads lines ended by CR LF, and runs a line ended by LF alone on "
         "into the next, where the date of a call is not found; convert the log to CR LF line "
         "ends (unix2dos) or have the board write DOS text\n";
}

std::string longNameWarning(const std::string& text) {
  return std::string(kWarning) + text +
         "; qtally takes names of at most 12 characters (8.3 names)\n";
}

std::string withoutCr(std::string text) {
  // The search starts again from the front after each erasure and ends when no CR is left. A text
  // without one comes back unchanged.
  for (std::size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
  return text;
}

// One row serves both the run in memory and the built program. `warnings` is the whole of standard
// error, so an empty string means that the run must say nothing.
struct WarningCase {
  std::string config;
  std::string log;
  std::string warnings;  // standard error of the run
  const char* why;
};

std::vector<WarningCase> warningCases() {
  const std::string config(BoardRun::kConfig);
  const std::string call = callWithDownloads(BoardRun::kToday, {"A.ZIP", "B.ZIP", "A.ZIP"});
  const std::string later = callWithDownloads(BoardRun::kToday, {"C.ZIP"});
  // A connection line of today ended by LF alone. Put in front of `call` it makes exactly one such
  // line, as the lines of `call` keep their CR LF.
  const std::string lfCall = withoutCr(connectLine("2400", BoardRun::kToday));
  // The added names have 14 and 16 characters, both over the limit of 12. The names in `call` are
  // short, so the warning must count 2 and quote the first of them.
  const std::string longNames =
      call + downloadLine("ABCDEFGHIJ.ZIP") + downloadLine("VERYLONGNAME.EXE");
  // Nine is the length of the path being replaced, so the blanks land between the name and its
  // line end. `bothPaths` starts from the already changed `blankPaths` and therefore carries
  // blanks after both names.
  std::string blankPaths = config;
  blankPaths.replace(blankPaths.find("TODAY.ANS"), 9, "TODAY.ANS  ");
  std::string tabPath = config;
  tabPath.replace(tabPath.find("TODAY.BUL"), 9, "TODAY.BUL\t");
  std::string bothPaths = blankPaths;
  bothPaths.replace(bothPaths.find("TODAY.BUL"), 9, "TODAY.BUL ");
  // Where file names do not keep trailing blanks, the run writes the bulletin the board shows, so
  // the expected text is empty and the same row then checks for silence.
  const std::string pathWarning =
      kPathsKeepTrailingBlanks
          ? std::string(kWarning) +
                "the ANSI bulletin 'TODAY.ANS  ' (qtally.cfg line 4) ends in spaces or a tab, "
                "which the file's name keeps: the run wrote a new file of that name, and the "
                "bulletin the board shows ('TODAY.ANS') was not replaced; remove them from "
                "qtally.cfg\n"
          : "";
  // The doubled backslash is meant: the message shows the tab as the four characters \x09, not as
  // a raw tab.
  const std::string tabWarning =
      kPathsKeepTrailingBlanks
          ? std::string(kWarning) +
                "the mono bulletin 'TODAY.BUL\\x09' (qtally.cfg line 5) ends in spaces or a tab, "
                "which the file's name keeps: the run wrote a new file of that name, and the "
                "bulletin the board shows ('TODAY.BUL') was not replaced; remove them from "
                "qtally.cfg\n"
          : "";
  const std::string bothWarning =
      kPathsKeepTrailingBlanks
          ? std::string(kWarning) +
                "the ANSI bulletin 'TODAY.ANS  ' (qtally.cfg line 4) and the mono bulletin "
                "'TODAY.BUL ' (qtally.cfg line 5) end in spaces or a tab, which the file's name "
                "keeps: the run wrote a new file of that name, and the bulletin the board shows "
                "('TODAY.ANS' and 'TODAY.BUL') was not replaced; remove them from qtally.cfg\n"
          : "";
  // Only Ctrl-Z bytes and line ends after the first Ctrl-Z count as padding and give no warning.
  // One other byte makes the whole tail count: in "\x1a\r\n\x1a x" the bytes after the first
  // Ctrl-Z are CR, LF, Ctrl-Z, space and x, hence 5. In the last row the kinds come as Ctrl-Z,
  // line ends, long names, and C.ZIP in `later` plays no part, being past the Ctrl-Z.
  return {
      {config, call, "", "a clean log"},
      {config, "", "", "an empty log"},
      {config, callWithDownloads(BoardRun::kYesterday, {"A.ZIP"}), "",
       "a clean log without downloads of today"},
      {config, call + "\x1a", "", "a Ctrl-Z at the very end"},
      {config, call + "\x1a\x1a\r\n\x1a\x1a\x1a", "", "a tail of Ctrl-Z and line ends (padding)"},
      {config, call + "\x1a" + later, ctrlZWarning(call.size(), later.size()),
       "calls after a Ctrl-Z are not read"},
      {config, call + "\x1a\r\n\x1a x", ctrlZWarning(call.size(), 5), "a byte after the padding"},
      {config, downloadLine("A.ZIP") + downloadLine("B.ZIP"),
       noCallWarning(", so every download in it counts as today's (2 downloads)"),
       "downloads and no connection line"},
      {config, "Today's Downloads bulletin\r\n", noCallWarning(" and no download line"),
       "a text that is no callers log"},
      {config, lfCall + call, lineEndWarning("1 line", "ends"), "one line ended by LF alone"},
      {config, call + withoutCr(downloadLine("X.ZIP") + downloadLine("Y.ZIP")) + call,
       lineEndWarning("2 lines", "end"), "mixed line ends"},
      {config, call + downloadLine("ABCDEFGHIJ.ZIP"),
       longNameWarning("1 download of today gave a name of 13 or more characters, which no "
                       "bulletin lists: 'ABCDEFGHIJ.ZIP'"),
       "a name too long for the window"},
      {config, longNames,
       longNameWarning("2 downloads of today gave names of 13 or more characters, which no "
                       "bulletin lists, the first 'ABCDEFGHIJ.ZIP'"),
       "two names too long: one line"},
      {blankPaths, call, pathWarning, "spaces after a bulletin path"},
      {tabPath, call, tabWarning, "a tab after a bulletin path"},
      {bothPaths, call, bothWarning, "both bulletin paths: one line"},
      {config, lfCall + longNames + "\x1a" + later,
       ctrlZWarning(lfCall.size() + longNames.size(), later.size()) +
           lineEndWarning("1 line", "ends") +
           longNameWarning("2 downloads of today gave names of 13 or more characters, which no "
                           "bulletin lists, the first 'ABCDEFGHIJ.ZIP'"),
       "three kinds at once, in their order"},
  };
}

// The bulletin files a configuration names: lines 4 and 5.
std::vector<std::string> bulletinPaths(const std::string& config) {
  std::vector<std::string> lines;
  // Every line, the last one included, has to end in CR LF, because the next line is taken to
  // start at end + 2.
  for (std::size_t at = 0; at < config.size();) {
    const std::size_t end = config.find("\r\n", at);
    lines.push_back(config.substr(at, end - at));
    at = end + 2;
  }
  return {lines[3], lines[4]};
}

TEST(RunWarningsTest, EachKindOnceAndNoneForACleanLog) {
  for (const WarningCase& c : warningCases()) {
    SCOPED_TRACE(c.why);
    BoardRun board;
    // A BoardRun starts with a qtally.cfg of its own; this puts the case's configuration in its
    // place.
    board.fs.addFile("qtally.cfg", c.config);
    board.fs.addFile(BoardRun::kLog, c.log);
    ASSERT_EQ(board.run(), 0) << board.errors;
    // Comparing the whole text also catches a warning too many, a repeated one or a changed order.
    EXPECT_EQ(board.errors, c.warnings);
  }
}

TEST_F(ProgramBoardTest, TheProgramWarnsAsTheRunInMemoryAndItsBulletinsAreAsWithout) {
  for (const WarningCase& c : warningCases()) {
    SCOPED_TRACE(c.why);
    // Windows refuses a tab in a file's name: that run fails.
    if (!kPathsKeepTrailingBlanks && c.config.find('\t') != std::string::npos) continue;
    // The cases share one directory. Without this, a bulletin left by the case before could pass
    // for one that this run failed to write.
    for (const std::string& name : board_.files())
      std::filesystem::remove(board_.boardDir() / name);
    board_.write("qtally.cfg", c.config);
    board_.write(BoardRun::kLog, c.log);
    const ProgramBoard::Result r = board_.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, c.warnings);
    // The same run in memory, on the same bytes.
    BoardRun memory;
    memory.fs.addFile("qtally.cfg", c.config);
    memory.fs.addFile(BoardRun::kLog, c.log);
    ASSERT_EQ(memory.run(), 0);
    for (const std::string& path : bulletinPaths(c.config)) {
      // A bulletin absent in memory is compared as the text "<missing>", so the case fails with a
      // readable message.
      EXPECT_EQ(board_.read(path), memory.fs.contents(path).value_or("<missing>")) << path;
    }
  }
}

// A stream that takes `room` bytes, then fails every write.
class FullBuffer : public std::streambuf {
 public:
  explicit FullBuffer(std::size_t room) : room_(room) {}
  std::string taken;

 protected:
  // A write is taken whole or not at all. With room for 100, a write of 60 leaves 40 and one of 50
  // is then refused with the 40 still free; the std::ostream above sets its badbit at the short
  // count and passes on no more output.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto size = static_cast<std::size_t>(n);
    if (size > room_) return 0;
    room_ -= size;
    taken.append(s, size);
    return n;
  }
  // No put area is set, so single characters arrive here. They go through xsputn to draw on the
  // same room. An eof argument carries no byte, and the 0 returned for it means success.
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    const char byte = static_cast<char>(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  std::size_t room_;
};

TEST(RunWarningsTest, AScreenThatTakesNoMoreStopsTheDrawingNotTheRun) {
  BoardRun drawn;
  drawn.fs.addFile(BoardRun::kLog, callWithDownloads(BoardRun::kToday, {"A.ZIP", "B.ZIP"}));
  ASSERT_EQ(drawn.run(), 0);
  for (const std::size_t room : {std::size_t{0}, std::size_t{100}, std::size_t{300}}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    BoardRun board;
    board.fs.addFile(BoardRun::kLog, callWithDownloads(BoardRun::kToday, {"A.ZIP", "B.ZIP"}));
    FullBuffer buffer(room);
    std::ostream out(&buffer);
    int status;
    {
      // The inner block ends the console's life before the checks, while the stream and buffer it
      // writes to still exist.
      TerminalConsole console(out);
      RunDriver driver(board.fs, console, board.clock, board.errorStream, {false, false});
      status = driver.run();
    }
    EXPECT_EQ(status, 0);
    // However many drawings fail, the line comes once. It gives no reason in brackets here, as the
    // built program's does.
    EXPECT_EQ(board.errorStream.str(),
              std::string(kWarning) +
                  "standard output took no more, so the status screen was not drawn to the end; "
                  "the run went on and wrote the bulletins\n");
    EXPECT_LE(buffer.taken.size(), room);
    for (const char* name : {BoardRun::kMono, BoardRun::kAnsi}) {
      EXPECT_EQ(board.fs.contents(name), drawn.fs.contents(name)) << name;
    }
  }
}

TEST(RunWarningsTest, ARunOnATerminalSaysOnceThatItWaitsAfterOneSecond) {
  const std::string waiting = "qtally: waiting for another run in this directory (up to 120 s)\n";
  struct Case {
    int heldMilliseconds;
    bool errorsAreTerminal;
    std::string errors;
    const char* why;
  };
  // The run tries the lock again every 100 ms: held for 1000 ms it is free after ten pauses, just
  // before a word is due, and 1100 ms takes one pause more. All the waits stay below 120 s, so
  // every run succeeds.
  const Case kCases[] = {
      {1000, true, "", "free after a second: no word"},
      {1100, true, waiting, "still held after a second"},
      {60000, true, waiting, "a long wait: said once"},
      {60000, false, "", "standard error no terminal: silent"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    BoardRun board;
    board.fs.addFile(BoardRun::kLog, callWithDownloads(BoardRun::kToday, {"A.ZIP"}));
    board.fs.holdLockElsewhere("qtally.cfg", c.heldMilliseconds);
    // The driver is built here, not through board.run(), so that the case can say whether standard
    // error is a terminal; its messages are therefore read from errorStream.
    RunDriver driver(board.fs, board.screen, board.clock, board.errorStream,
                     {true, c.errorsAreTerminal});
    EXPECT_EQ(driver.run(), 0);
    EXPECT_EQ(board.errorStream.str(), c.errors);
  }
}

}  // namespace
}  // namespace qtally
