#include "run/terminal_console.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "run/console_bounds.h"

namespace qtally {
namespace {

// ANSI colour numbers in PC palette order: the PC counts blue, green, red as
// bits 0, 1, 2, ANSI counts red, green, blue, so blue and red (and with them
// cyan and brown/yellow) trade places.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// Colours 8 to 15 use the bright colour codes (90-97, 100-107) rather than
// SGR 1: bold would change the typeface on some terminals and would not reach
// the background.
constexpr int kForegroundBase = 30;
constexpr int kBrightForegroundBase = 90;
constexpr int kBackgroundBase = 40;
constexpr int kBrightBackgroundBase = 100;

// The bytes of one call, written in place.
class Bytes {
 public:
  explicit Bytes(char* at) : start_(at), at_(at) {}
  void put(char c) { *at_++ = c; }
  void put(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  // All the field's bytes are copied at once, and the size of its sequence
  // kept: the room after the bytes of a call is taken anyway.
  template <class Field>
  void putField(const Field& field) {
    std::memcpy(at_, field.bytes.data(), field.bytes.size());
    at_ += field.size;
  }
  std::size_t size() const { return static_cast<std::size_t>(at_ - start_); }
  std::string_view view() const { return std::string_view(start_, size()); }

 private:
  char* start_;
  char* at_;
};

constexpr int paletteCode(int colour, int base, int brightBase) {
  return colour < 8 ? base + kAnsiColour[colour] : brightBase + kAnsiColour[colour - 8];
}

// A control sequence in a field of fixed width, filled by the compiler.
template <std::size_t W>
struct Sequence {
  static constexpr std::size_t kWidth = W;
  std::array<char, W> bytes{};
  std::size_t size = 0;

  constexpr void put(char c) { bytes[size++] = c; }
  // One to three digits.
  constexpr void putNumber(int n) {
    if (n >= 100) put(static_cast<char>('0' + n / 100));
    if (n >= 10) put(static_cast<char>('0' + n / 10 % 10));
    put(static_cast<char>('0' + n % 10));
  }
};

// The SGR sequence of one pair of colours.
using Sgr = Sequence<16>;

constexpr Sgr sgrOf(int foreground, int background) {
  const bool blink = foreground >= kBlinkForeground;
  const int colour = blink ? foreground - kBlinkForeground : foreground;
  Sgr sgr;
  sgr.put(static_cast<char>(kEsc));
  // The reset first clears blinking and anything the terminal had before.
  sgr.put('[');
  sgr.put('0');
  sgr.put(';');
  if (blink) {
    sgr.put('5');
    sgr.put(';');
  }
  sgr.putNumber(paletteCode(colour, kForegroundBase, kBrightForegroundBase));
  sgr.put(';');
  sgr.putNumber(paletteCode(background, kBackgroundBase, kBrightBackgroundBase));
  sgr.put('m');
  return sgr;
}

// Every pair's sequence, made once by the compiler: the count shown after
// every download changes the colours twice.
constexpr std::size_t kBackgrounds = kLastBackground + 1;
constexpr auto kSgrTable = [] {
  std::array<Sgr, (kLastForeground + 1) * kBackgrounds> table{};
  for (int f = 0; f <= kLastForeground; ++f) {
    for (int b = 0; b <= kLastBackground; ++b) table[f * kBackgrounds + b] = sgrOf(f, b);
  }
  return table;
}();
static_assert(sgrOf(kBlinkForeground + 12, 0).size == 12);  // "\x1b[0;5;91;40m"

// ESC [ row ; column H, for every place on the screen, made once by the
// compiler: every line drawn sends one or two.
using Cup = Sequence<8>;  // "\x1b[25;80H"

constexpr Cup cupOf(int row, int column) {
  Cup cup;
  cup.put(static_cast<char>(kEsc));
  cup.put('[');
  cup.putNumber(row);
  cup.put(';');
  cup.putNumber(column);
  cup.put('H');
  return cup;
}

constexpr int kRows = Console::kRows;
constexpr int kColumns = Console::kColumns;
constexpr auto kCupTable = [] {
  std::array<Cup, kRows * kColumns> table{};
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      table[(row - 1) * kColumns + column - 1] = cupOf(row, column);
    }
  }
  return table;
}();
static_assert(cupOf(kRows, kColumns).size == Cup::kWidth);

// REQUIRES: a place on the screen (checkPosition).
[[gnu::always_inline]] inline void putCursor(Bytes& out, int row, int column) {
  out.putField(kCupTable[static_cast<std::size_t>((row - 1) * kColumns + column - 1)]);
}

[[gnu::always_inline]] inline void putColourSequence(Bytes& out, int foreground, int background) {
  out.putField(kSgrTable[static_cast<std::size_t>(foreground) * kBackgrounds +
                         static_cast<std::size_t>(background)]);
}

}  // namespace

std::string colourSequence(int foreground, int background) {
  checkColour(foreground, background);
  std::array<char, 32> bytes;
  Bytes out(bytes.data());
  putColourSequence(out, foreground, background);
  return std::string(out.view());
}

TerminalConsole::TerminalConsole(std::ostream& out) : out_(out) {}

TerminalConsole::~TerminalConsole() { flush(); }

void TerminalConsole::clear() {
  Bytes out(room());
  if (coloursToSend()) putColourSequence(out, foreground_, background_);
  for (int row = 1; row <= kTextAreaRows; ++row) {
    putCursor(out, row, 1);
    out.put(static_cast<char>(kEsc));
    out.put("[2K");
  }
  cursorRow_ = 1;
  cursorColumn_ = 1;
  putCursor(out, cursorRow_, cursorColumn_);
  gathered(out.size());
}

void TerminalConsole::setColour(int foreground, int background) {
  checkColour(foreground, background);
  foreground_ = foreground;
  background_ = background;
}

void TerminalConsole::locate(int row, int column) {
  checkPosition(row, column);
  cursorRow_ = row;
  cursorColumn_ = column;
  Bytes out(room());
  putCursor(out, row, column);
  gathered(out.size());
}

void TerminalConsole::printLine(std::string_view text) { printFromCursor(false, text); }

void TerminalConsole::printLineAt(int row, int column, std::string_view text) {
  checkPosition(row, column);
  cursorRow_ = row;
  cursorColumn_ = column;
  printFromCursor(true, text);
}

void TerminalConsole::printFromCursor(bool placeCursor, std::string_view text) {
  Bytes out(room());
  if (placeCursor) putCursor(out, cursorRow_, cursorColumn_);
  // Past column 80 a terminal would wrap, and on row 25 scroll.
  const auto room = static_cast<std::size_t>(kColumns + 1 - cursorColumn_);
  if (text.size() > room) text = text.substr(0, room);
  if (!text.empty() && coloursToSend()) putColourSequence(out, foreground_, background_);
  out.put(text);
  // CR LF would scroll on the bottom row; a CUP never does.
  if (cursorRow_ < kRows) ++cursorRow_;
  cursorColumn_ = 1;
  putCursor(out, cursorRow_, cursorColumn_);
  gathered(out.size());
}

void TerminalConsole::restore() {
  Bytes out(room());
  out.put(kTerminalRestore);
  gathered(out.size());
  // The terminal's colours are its own again.
  sentForeground_ = -1;
  sentBackground_ = -1;
  flush();
}

void TerminalConsole::flush() {
  handOver();
  if (failed_) return;
  errno = 0;
  out_.flush();
  noteFailure();
}

char* TerminalConsole::room() {
  if (pending_.size() - pendingSize_ < kMostPerCall) handOver();
  return pending_.data() + pendingSize_;
}

void TerminalConsole::handOver() {
  if (pendingSize_ == 0) return;
  if (!failed_) {
    errno = 0;
    out_.write(pending_.data(), static_cast<std::streamsize>(pendingSize_));
    noteFailure();
  }
  pendingSize_ = 0;
}

void TerminalConsole::noteFailure() {
  if (out_ || failed_) return;
  // A stream keeps no reason of its own; the write beneath it left errno.
  failed_ = true;
  failureError_ = errno;
}

bool TerminalConsole::coloursToSend() {
  if (foreground_ == sentForeground_ && background_ == sentBackground_) return false;
  sentForeground_ = foreground_;
  sentBackground_ = background_;
  return true;
}

}  // namespace qtally
