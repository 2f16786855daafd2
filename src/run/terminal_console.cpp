#include "run/terminal_console.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <ostream>

#include "records/bytes.h"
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

void appendNumber(std::string& out, int value) {
  // Rows, columns and colour codes: one to three digits, written at once.
  if (value >= 0 && value < 1000) {
    const char digits[3] = {static_cast<char>('0' + value / 100),
                            static_cast<char>('0' + value / 10 % 10),
                            static_cast<char>('0' + value % 10)};
    const int skip = value < 10 ? 2 : value < 100 ? 1 : 0;
    out.append(digits + skip, static_cast<std::size_t>(3 - skip));
    return;
  }
  std::array<char, 12> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

int paletteCode(int colour, int base, int brightBase) {
  return colour < 8 ? base + kAnsiColour[colour] : brightBase + kAnsiColour[colour - 8];
}

// ESC [ row ; column H
void appendCursor(std::string& out, int row, int column) {
  out += static_cast<char>(kEsc);
  out += '[';
  appendNumber(out, row);
  out += ';';
  appendNumber(out, column);
  out += 'H';
}

}  // namespace

std::string colourSequence(int foreground, int background) {
  const bool blink = foreground >= kBlinkForeground;
  const int colour = blink ? foreground - kBlinkForeground : foreground;
  std::string out;
  out += static_cast<char>(kEsc);
  // The reset first clears blinking and anything the terminal had before.
  out += "[0;";
  if (blink) out += "5;";
  appendNumber(out, paletteCode(colour, kForegroundBase, kBrightForegroundBase));
  out += ';';
  appendNumber(out, paletteCode(background, kBackgroundBase, kBrightBackgroundBase));
  out += 'm';
  return out;
}

TerminalConsole::TerminalConsole(std::ostream& out) : out_(out) {}

TerminalConsole::~TerminalConsole() { flush(); }

void TerminalConsole::clear() {
  std::string out;
  appendColours(out);
  for (int row = 1; row <= kTextAreaRows; ++row) {
    appendCursor(out, row, 1);
    out += static_cast<char>(kEsc);
    out += "[2K";
  }
  cursorRow_ = 1;
  cursorColumn_ = 1;
  appendCursor(out, cursorRow_, cursorColumn_);
  out_.write(out.data(), static_cast<std::streamsize>(out.size()));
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
  pending_.clear();
  appendCursor(pending_, row, column);
  out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
}

void TerminalConsole::printLine(std::string_view text) {
  // Past column 80 a terminal would wrap, and on row 25 scroll.
  const std::size_t room = static_cast<std::size_t>(kColumns - cursorColumn_ + 1);
  if (text.size() > room) text = text.substr(0, room);
  pending_.clear();
  if (!text.empty()) appendColours(pending_);
  pending_ += text;
  // CR LF would scroll on the bottom row; a CUP never does.
  if (cursorRow_ < kRows) ++cursorRow_;
  cursorColumn_ = 1;
  appendCursor(pending_, cursorRow_, cursorColumn_);
  out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
}

void TerminalConsole::flush() { out_.flush(); }

void TerminalConsole::appendColours(std::string& out) {
  if (foreground_ == sentForeground_ && background_ == sentBackground_) return;
  out += colourSequence(foreground_, background_);
  sentForeground_ = foreground_;
  sentBackground_ = background_;
}

}  // namespace qtally
