// The terminal console's bytes shown by a real terminal emulator (tmux, 80 x
// 25), cell by cell against the ScreenConsole that ran the same script. Skips
// when tmux is not installed.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/system_file_system.h"
#include "run/board_run.h"
#include "run/console.h"
#include "run/status_screen.h"
#include "run/terminal_console.h"
#include "support/callers_log.h"
#include "support/program_board.h"
#include "support/screen_console.h"
#include "support/temporary_directory.h"

namespace qtally {
namespace {

namespace fs = std::filesystem;

// Set by the bytes after the script; tmux reads its input in order, so once
// the pane has this title, everything before it has been drawn.
constexpr std::string_view kDrawnTitle = "qtally-drawn";
constexpr std::string_view kRow25Before = "row 25 from before the run";

// A cell as tmux reports it; -1 is the terminal's default colour.
struct ShownCell {
  char character = ' ';
  int foreground = -1;
  int background = -1;
  bool blink = false;
};

int run(const std::string& command) { return std::system(command.c_str()); }

// `text` as one word of a POSIX shell's command line.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The shell command that runs the program in the board directory of
// `program` with the date fixed, its standard error to the terminal: tmux
// starts the program through a shell of its own. (Appended to piece by
// piece: GCC 12 at -O3 warns falsely of a literal + a string here.)
std::string programCommandIn(const ProgramBoard& program) {
  std::string command = "cd " + shellQuoted(program.boardDir().string()) + " && env";
  for (const auto& [name, value] : ProgramBoard::fixedDateEnvironment()) {
    command += ' ';
    command += shellQuoted(name + "=" + value);
  }
  for (const std::string& word : ProgramBoard::command()) {
    command += ' ';
    command += shellQuoted(word);
  }
  return command;
}

// The same with standard error to errors.out beside the board.
std::string shellCommandIn(const ProgramBoard& program) {
  std::string command = programCommandIn(program);
  command += " 2>";
  command += shellQuoted((program.root() / "errors.out").string());
  return command;
}

// PC colour for an ANSI colour number 0-7.
int pcColour(int ansi) {
  constexpr int kPc[] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPc[ansi];
}

// Applies one SGR parameter list to `pen`; false for a code that the
// terminal console never sends.
bool applySgr(std::string_view parameters, ShownCell& pen) {
  std::vector<int> codes;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = parameters.find(';', start);
    const std::string_view code = parameters.substr(start, end - start);
    codes.push_back(code.empty() ? 0 : std::stoi(std::string(code)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int c = codes[i];
    if (c == 0) {
      pen = ShownCell{};
    } else if (c == 5) {
      pen.blink = true;
    } else if (c == 25) {
      pen.blink = false;
    } else if (c >= 30 && c <= 37) {
      pen.foreground = pcColour(c - 30);
    } else if (c >= 90 && c <= 97) {
      pen.foreground = pcColour(c - 90) + 8;
    } else if (c == 39) {
      pen.foreground = -1;
    } else if (c >= 40 && c <= 47) {
      pen.background = pcColour(c - 40);
    } else if (c >= 100 && c <= 107) {
      pen.background = pcColour(c - 100) + 8;
    } else if (c == 49) {
      pen.background = -1;
    } else if ((c == 38 || c == 48) && i + 2 < codes.size() && codes[i + 1] == 5 &&
               codes[i + 2] < 16) {
      const int n = codes[i + 2];
      (c == 38 ? pen.foreground : pen.background) = n < 8 ? pcColour(n) : pcColour(n - 8) + 8;
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// The rows of `capture-pane -p -e`: text with SGR sequences, each row from the
// default colours of the first row's start, cells past the last one written
// left out.
std::vector<std::vector<ShownCell>> parseCapture(std::string_view capture) {
  std::vector<std::vector<ShownCell>> rows(1);
  ShownCell pen;
  for (std::size_t i = 0; i < capture.size(); ++i) {
    const char c = capture[i];
    if (c == '\n') {
      rows.emplace_back();
    } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      const std::size_t m = capture.find('m', i);
      EXPECT_NE(m, std::string_view::npos) << "unfinished sequence";
      if (m == std::string_view::npos) break;
      const std::string_view parameters = capture.substr(i + 2, m - i - 2);
      EXPECT_TRUE(applySgr(parameters, pen)) << "unexpected SGR " << parameters;
      i = m;
    } else {
      ShownCell cell = pen;
      cell.character = c;
      rows.back().push_back(cell);
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// A tmux server of our own on a socket in a fresh directory, removed again
// with everything in it.
class TmuxPane {
 public:
  TmuxPane() { std::ofstream(dir_ / "tmux.conf") << "set -g status off\n"; }
  ~TmuxPane() { run(tmux() + " kill-server >/dev/null 2>&1"); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Shows `bytes` in a new 80 x 25 pane; true once all are drawn.
  bool show(const std::string& bytes) {
    std::ofstream(dir_ / "bytes", std::ios::binary) << bytes;
    return showOutputOf("cat '" + (dir_ / "bytes").string() + "'");
  }

  // Runs the shell command `command` in a new 80 x 25 pane, its output going
  // to the pane; true once it has ended and all it wrote is drawn.
  bool showOutputOf(const std::string& command) { return start(command) && waitDrawn(); }

  // Starts `command` in a new 80 x 25 pane and returns at once.
  bool start(const std::string& command) {
    std::ofstream(dir_ / "command.sh")
        << command << "\nprintf '\\033]2;" << kDrawnTitle << "\\033\\\\'\nexec sleep 60\n";
    return run(tmux() + " -f '" + (dir_ / "tmux.conf").string() +
               "' new-session -d -x 80 -y 25 \"sh '" + (dir_ / "command.sh").string() + "'\"") == 0;
  }
  // True once the command started has ended and all it wrote is drawn.
  bool waitDrawn(int seconds = 10) {
    for (int attempt = 0; attempt < seconds * 20; ++attempt) {
      if (query("#{pane_title}") == kDrawnTitle) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The pane's text, without colours.
  std::string text() {
    run(tmux() + " capture-pane -p > '" + (dir_ / "text").string() + "'");
    return readFile(dir_ / "text");
  }

  std::string query(const std::string& format) {
    run(tmux() + " display -p '" + format + "' > '" + (dir_ / "query").string() + "' 2>/dev/null");
    std::string answer = readFile(dir_ / "query");
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }

  std::string capture() {
    run(tmux() + " capture-pane -p -e -N > '" + (dir_ / "capture").string() + "'");
    return readFile(dir_ / "capture");
  }

 private:
  std::string tmux() const { return "env -u TMUX tmux -S '" + (dir_ / "socket").string() + "'"; }

  TemporaryDirectory directory_{"qtally-tmux-"};
  const fs::path dir_ = directory_.path();
};

// The pane's size, cursor, characters and colours against `expected`.
void expectPaneShows(TmuxPane& pane, const ScreenConsole& expected) {
  ASSERT_EQ(pane.query("#{pane_width}x#{pane_height}"), "80x25");
  EXPECT_EQ(pane.query("#{cursor_y},#{cursor_x}"), std::to_string(expected.cursorRow() - 1) + "," +
                                                       std::to_string(expected.cursorColumn() - 1));

  const auto shown = parseCapture(pane.capture());
  ASSERT_LE(shown.size(), 25u);
  for (int row = 1; row <= Console::kRows; ++row) {
    const std::vector<ShownCell> none;
    const auto& cells = static_cast<std::size_t>(row) <= shown.size() ? shown[row - 1] : none;
    ASSERT_LE(cells.size(), 80u) << "row " << row;
    for (int column = 1; column <= Console::kColumns; ++column) {
      SCOPED_TRACE("cell " + std::to_string(row) + ", " + std::to_string(column));
      const ScreenCell& want = expected.cell(row, column);
      if (static_cast<std::size_t>(column) > cells.size()) {
        // tmux leaves out the erased cells at a row's end.
        EXPECT_EQ(want.character, ' ');
        continue;
      }
      const ShownCell& got = cells[column - 1];
      EXPECT_EQ(static_cast<unsigned char>(got.character), want.character);
      EXPECT_EQ(got.background, want.background);
      // A space shows its background only.
      if (want.character != ' ') {
        EXPECT_EQ(got.foreground, want.foreground);
        EXPECT_EQ(got.blink, want.blink);
      }
    }
  }
}

void drawRun(Console& console, const std::function<void(StatusScreen&)>& script) {
  // Something on row 25 from before the run, which the clear must leave.
  console.locate(25, 1);
  console.printLine(kRow25Before);
  StatusScreen screen(console);
  script(screen);
}

struct ScriptCase {
  const char* name;
  std::function<void(StatusScreen&)> script;
};

TEST(TerminalConsoleTmuxTest, TheTerminalShowsWhatTheScreenConsoleHolds) {
  if (run("command -v tmux >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tmux is not installed: the terminal console is not shown on a terminal";
  }
  const ScriptCase kCases[] = {
      {"normal branch with a thinning pass",
       [](StatusScreen& s) {
         s.begin();
         s.showTitle();
         s.showAnalyzing();
         for (int count = 1; count <= 12; ++count) s.showTodayCount(static_cast<Count>(count));
         s.showSortingInformation();
         s.showThinning();
         s.showCreating();
       }},
      {"no-downloads branch, blinking line kept",
       [](StatusScreen& s) {
         s.begin();
         s.showTitle();
         s.showAnalyzing();
         s.showCreatingNoDownloads();
       }},
      {"count reset leaving an old digit",
       [](StatusScreen& s) {
         s.begin();
         s.showTitle();
         s.showAnalyzing();
         s.showTodayCount(123);
         s.showTodayCount(1);
       }},
  };
  for (const ScriptCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScreenConsole expected;
    drawRun(expected, c.script);
    std::ostringstream bytes;
    {
      TerminalConsole terminal(bytes);
      drawRun(terminal, c.script);
    }

    TmuxPane pane;
    ASSERT_TRUE(pane.show(bytes.str())) << "tmux did not draw the bytes";
    expectPaneShows(pane, expected);
  }
}

TEST(TerminalConsoleTmuxTest, TheProgramDrawsOnATerminalWhatARunInMemoryDraws) {
  if (run("command -v tmux >/dev/null 2>&1") != 0 || !ProgramBoard::canFixDate()) {
    GTEST_SKIP() << "tmux or faketime is not installed: the program is not run on a terminal";
  }
  const std::string log = connectLine("2400", BoardRun::kYesterday) + downloadLine("OLD.ZIP") +
                          connectLine("14400", BoardRun::kToday) + downloadLine("A.ZIP") +
                          downloadLine("B.ZIP") + downloadLine("A.ZIP");
  BoardRun board;
  board.fs.addFile(BoardRun::kLog, log);
  ASSERT_EQ(board.run(), 0) << board.errors;

  ProgramBoard program;
  ASSERT_TRUE(program.made());
  program.write("qtally.cfg", BoardRun::kConfig);
  program.write(BoardRun::kLog, log);
  const std::string command = shellCommandIn(program);
  {
    TmuxPane pane;
    ASSERT_TRUE(pane.showOutputOf(command)) << "tmux did not run the program";
    expectPaneShows(pane, board.screen);
  }
  EXPECT_EQ(readFile(program.root() / "errors.out"), "");
  EXPECT_EQ(program.read(BoardRun::kAnsi), board.fs.contents(BoardRun::kAnsi));
}

// After every end of a run the terminal is the shell's again: what comes
// next is shown in the terminal's own colours, not blinking, and the cursor
// is visible; the screen drawn stays as it was. The prompt came back in the
// status screen's last colours, bright blue or blinking red.
TEST(TerminalConsoleTmuxTest, AfterEveryEndOfARunTheTerminalIsTheShellsAgain) {
  if (run("command -v tmux >/dev/null 2>&1") != 0 || !ProgramBoard::canFixDate()) {
    GTEST_SKIP() << "tmux or faketime is not installed: the program is not run on a terminal";
  }
  struct EndCase {
    const char* name;
    std::string log;  // "" for no callers log: the run fails
    int status;
  } cases[] = {
      {"a normal end", callWithDownloads(BoardRun::kToday, {"A.ZIP"}), 0},
      {"the no-downloads end", callWithDownloads(BoardRun::kYesterday, {"A.ZIP"}), 0},
      {"a failure during the scan", "", 1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardRun board;
    if (!c.log.empty()) board.fs.addFile(BoardRun::kLog, c.log);
    ASSERT_EQ(board.run(), c.status) << board.errors;

    ProgramBoard program;
    ASSERT_TRUE(program.made());
    program.write("qtally.cfg", BoardRun::kConfig);
    if (!c.log.empty()) program.write(BoardRun::kLog, c.log);
    std::string command = shellCommandIn(program);
    command += "; printf AFTER";
    TmuxPane pane;
    ASSERT_TRUE(pane.showOutputOf(command)) << "tmux did not run the program";
    EXPECT_EQ(pane.query("#{cursor_flag}"), "1");
    const auto shown = parseCapture(pane.capture());
    const int row = board.screen.cursorRow();
    ASSERT_GE(shown.size(), static_cast<std::size_t>(row));
    const std::vector<ShownCell>& cells = shown[row - 1];
    ASSERT_GE(cells.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE("column " + std::to_string(i + 1));
      EXPECT_EQ(cells[i].character, "AFTER"[i]);
      EXPECT_EQ(cells[i].foreground, -1);
      EXPECT_EQ(cells[i].background, -1);
      EXPECT_FALSE(cells[i].blink);
    }
    // Every other cell as the run drew it.
    for (int r = 1; r <= Console::kRows; ++r) {
      if (r == row || static_cast<std::size_t>(r) > shown.size()) continue;
      for (std::size_t column = 1; column <= shown[r - 1].size(); ++column) {
        EXPECT_EQ(static_cast<unsigned char>(shown[r - 1][column - 1].character),
                  board.screen.cell(r, static_cast<int>(column)).character)
            << r << ", " << column;
      }
    }
  }
}

bool canRunOnATerminal() {
  return run("command -v tmux >/dev/null 2>&1") == 0 && ProgramBoard::canFixDate();
}

// With standard output a pipe, a busy day's screen comes once: the running
// count is drawn at its end. It used to be drawn after every download, 74
// bytes each, 39 MB for a day of 500,000 downloads.
TEST(TerminalConsoleTmuxTest, APipeGetsAFewHundredBytesThatDrawTheScreenATerminalEndsWith) {
  if (!canRunOnATerminal()) GTEST_SKIP() << "tmux or faketime is not installed";
  std::string reset;
  for (int i = 0; i < 123; ++i) reset += downloadLine("A.ZIP");
  struct Case {
    std::string log;
    const char* why;
  };
  const Case kCases[] = {
      {busyLog(20000, BoardRun::kYesterday, BoardRun::kToday), "a busy day of 100,000 downloads"},
      {callWithDownloads(BoardRun::kToday, {"A.ZIP"}) + reset +
           callWithDownloads(BoardRun::kYesterday, {"B.ZIP"}) +
           callWithDownloads(BoardRun::kToday, {"C.ZIP"}),
       "a count set back leaves the tail of the longer one"},
      {callWithDownloads(BoardRun::kYesterday, {"A.ZIP"}), "no downloads of today"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    BoardRun board;
    board.fs.addFile(BoardRun::kLog, c.log);
    ASSERT_EQ(board.run(), 0) << board.errors;

    ProgramBoard program;
    ASSERT_TRUE(program.made());
    program.write("qtally.cfg", BoardRun::kConfig);
    program.write(BoardRun::kLog, c.log);
    const fs::path piped = program.root() / "piped.out";
    const fs::path status = program.root() / "status";
    const std::string command = "{ " + shellCommandIn(program) + "; echo $? >" +
                                shellQuoted(status.string()) + "; } | cat >" +
                                shellQuoted(piped.string());
    ASSERT_EQ(run("sh -c " + shellQuoted(command)), 0);
    EXPECT_EQ(readFile(status), "0\n");
    EXPECT_EQ(readFile(program.root() / "errors.out"), "");
    const std::string bytes = readFile(piped);
    EXPECT_LT(bytes.size(), 2048u);
    EXPECT_EQ(program.read(BoardRun::kAnsi), board.fs.contents(BoardRun::kAnsi));
    TmuxPane pane;
    ASSERT_TRUE(pane.show(bytes)) << "tmux did not draw the bytes";
    expectPaneShows(pane, board.screen);
  }
}

// Someone at a terminal takes a silent wait for a hang: after a second the
// run says that it waits, once; then it runs as usual.
TEST(TerminalConsoleTmuxTest, ARunWaitingForAnotherSaysSoOnTheTerminal) {
  if (!canRunOnATerminal()) GTEST_SKIP() << "tmux or faketime is not installed";
  ProgramBoard program;
  ASSERT_TRUE(program.made());
  program.write("qtally.cfg", BoardRun::kConfig);
  program.write(BoardRun::kLog, callWithDownloads(BoardRun::kToday, {"A.ZIP"}));
  SystemFileSystem disk;
  std::unique_ptr<FileLock> lock;
  ASSERT_EQ(disk.tryLock((program.boardDir() / "qtally.cfg").string(), &lock), 0);
  TmuxPane pane;
  ASSERT_TRUE(pane.start(programCommandIn(program)));
  constexpr std::string_view kWaiting =
      "qtally: waiting for another run in this directory (up to 120 s)";
  std::string shown;
  for (int i = 0; i < 100 && shown.find(kWaiting) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = pane.text();
  }
  EXPECT_NE(shown.find(kWaiting), std::string::npos) << shown;
  EXPECT_FALSE(program.exists(BoardRun::kAnsi)) << "the waiting run wrote a bulletin";
  lock.reset();
  ASSERT_TRUE(pane.waitDrawn()) << "the run did not end once the lock was free";
  EXPECT_TRUE(program.exists(BoardRun::kAnsi));
  // Said once, and the screen drawn over it.
  EXPECT_EQ(pane.text().find(kWaiting), std::string::npos);
}

// The message of a run interrupted on a terminal starts a line of its own;
// it used to land after "Today's Downloads = ", wherever the drawing was cut.
TEST(TerminalConsoleTmuxTest, AnInterruptedRunsMessageStartsALineOfItsOwn) {
  if (!canRunOnATerminal()) GTEST_SKIP() << "tmux or faketime is not installed";
  ProgramBoard program;
  ASSERT_TRUE(program.made());
  program.write("qtally.cfg", BoardRun::kConfig);
  program.write(BoardRun::kLog, busyLog(40000, BoardRun::kToday, BoardRun::kToday));
  const fs::path pid = program.root() / "pid";
  TmuxPane pane;
  // In the background of the pane's shell, so that the signal reaches the
  // run alone and the shell goes on to say it is done.
  ASSERT_TRUE(pane.start(programCommandIn(program) + " & echo $! >" + shellQuoted(pid.string()) +
                         "; wait $!"));
  bool counting = false;
  for (int i = 0; i < 200 && !counting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    counting = pane.text().find("Today's Downloads = ") != std::string::npos;
  }
  ASSERT_TRUE(counting) << "the run did not begin counting";
  ASSERT_EQ(run("kill -INT $(cat " + shellQuoted(pid.string()) + ")"), 0);
  ASSERT_TRUE(pane.waitDrawn(60));
  const std::string text = pane.text();
  constexpr std::string_view kMessage = "qtally: interrupted by SIGINT";
  const std::size_t at = text.find(kMessage);
  ASSERT_NE(at, std::string::npos) << "the run ended before the signal:\n" << text;
  EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << text;
}

}  // namespace
}  // namespace qtally
