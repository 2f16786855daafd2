#ifndef QTALLY_RUN_TERMINAL_CONSOLE_H_
#define QTALLY_RUN_TERMINAL_CONSOLE_H_

#include <array>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "run/console.h"

namespace qtally {

// Draws on a text terminal with ECMA-48 control sequences written to `out`
// (standard output in the program), whether or not `out` is a terminal. The
// cursor is placed with CUP, colours are set with SGR, and a line end is a CUP
// to column 1 of the next row, so nothing ever scrolls. No terminal size is
// assumed and no alternate screen is used: what is drawn stays after the run.
//
// Output is gathered by the console and handed to `out` a few kilobytes at a
// time; call flush() before anything else writes to the same terminal, and at
// the end (restore() and the destructor do too).
// A screen that cannot be shown does not end the run: once `out` fails (a
// reader that went away, a full disk), nothing more is handed to it, and
// failed() tells so. REQUIRES: `out` outlives this console.
class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(std::ostream& out);
  ~TerminalConsole() override;

  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // ESC [ 2 K on each of rows 1 to 24 in turn, in the current colours (the
  // terminal fills erased cells with the current background); row 25 is left
  // alone, so ESC [ 2 J is never sent.
  void clear() override;
  // Sends nothing: the colours are sent with the next text or clear.
  void setColour(int foreground, int background) override;
  void locate(int row, int column) override;
  // Writes the bytes of `text` as they are (CP437, no conversion). A text is
  // cut at column 80 rather than wrapped.
  void printLine(std::string_view text) override;
  // The same bytes as locate and printLine, in one write.
  void printLineAt(int row, int column, std::string_view text) override;
  // Sends kTerminalRestore and flushes.
  void restore() override;

  // Hands everything written so far to the terminal.
  void flush() override;
  bool failed() const override { return failed_; }
  int failureError() const override { return failureError_; }

 private:
  // True, and the colours taken as sent, when they differ from those last
  // sent.
  bool coloursToSend();
  // printLine, after a cursor placement to the cursor when `placeCursor`.
  void printFromCursor(bool placeCursor, std::string_view text);
  // Where the bytes of the next call go, with room for the longest (a clear
  // of 24 rows); what was gathered before goes to `out` when there is not.
  char* room();
  // Takes the `size` bytes written at room() as gathered.
  void gathered(std::size_t size) { pendingSize_ += size; }
  // Hands what is gathered to `out`.
  void handOver();
  // Notes a failure of `out`, if it has failed.
  void noteFailure();

  static constexpr std::size_t kMostPerCall = 512;
  static constexpr std::size_t kPendingBytes = 8192;

  std::ostream& out_;
  // A count is shown after every download of the day: its bytes are gathered
  // here, not written to the stream call by call.
  std::array<char, kPendingBytes> pending_;
  std::size_t pendingSize_ = 0;
  // Until the first clear or locate the cursor is taken to be at 1, 1.
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  // The colours last sent to the terminal; -1 until the first are sent, since
  // the terminal's own are unknown.
  int sentForeground_ = -1;
  int sentBackground_ = -1;
  bool failed_ = false;
  int failureError_ = 0;
};

// What gives a terminal back after a run: SGR 0 (all attributes off, so the
// shell's prompt is not left in the screen's last colours) and DECTCEM set
// (the cursor shown). Sent at every end of a run, also an interrupted one.
inline constexpr char kTerminalRestore[] = "\x1b[0m\x1b[?25h";
// The same, then a line end, for a run interrupted on a terminal: the
// message that follows starts a line of its own, wherever the drawing was
// cut off. (A control sequence cut off is ended by the escape that follows.)
inline constexpr char kTerminalRestoreAndLineEnd[] = "\x1b[0m\x1b[?25h\r\n";

// The SGR sequence that makes foreground (0 to 31) and background (0 to 15)
// the terminal's colours, starting from a reset; for 28 on 0 "\x1b[0;5;91;40m".
// Other colours fail as setColour does.
std::string colourSequence(int foreground, int background);

}  // namespace qtally

#endif  // QTALLY_RUN_TERMINAL_CONSOLE_H_
