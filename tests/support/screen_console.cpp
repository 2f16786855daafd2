/*
 * Keeps the screen in memory as one array of cells, row after row, so that a test can read back
 * what was drawn. Text goes in at the cursor in the current colours, and both last from one call
 * to the next. Positions and colours from a caller are checked before use; the private lookup
 * checks nothing and relies on that.
 */
#include "support/screen_console.h"

#include <cstddef>

#include "base/bytes.h"
#include "run/console_bounds.h"

namespace qtally {

void ScreenConsole::clear() {
  const ScreenCell blank = currentBlank();
  // Rows beyond kTextAreaRows keep their cells; the cleared ones take the current background.
  for (int row = 1; row <= kTextAreaRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) at(row, column) = blank;
  }
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

void ScreenConsole::setColour(int foreground, int background) {
  checkColour(foreground, background);
  foreground_ = foreground;
  background_ = background;
}

void ScreenConsole::locate(int row, int column) {
  checkPosition(row, column);
  cursorRow_ = row;
  cursorColumn_ = column;
}

void ScreenConsole::printLine(std::string_view text) {
  ScreenCell written = currentBlank();
  int column = cursorColumn_;
  for (const char c : text) {
    // No wrap: the rest of a text that reaches the right edge is lost.
    if (column > kColumns) break;
    written.character = static_cast<unsigned char>(c);
    at(cursorRow_, column++) = written;
  }
  if (cursorRow_ < kRows) ++cursorRow_;
  cursorColumn_ = 1;
}

const ScreenCell& ScreenConsole::cell(int row, int column) const {
  checkPosition(row, column);
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
}

std::string ScreenConsole::rowText(int row) const {
  checkPosition(row, 1);
  std::string text;
  text.reserve(kColumns);
  for (int column = 1; column <= kColumns; ++column) {
    text += static_cast<char>(cell(row, column).character);
  }
  return text;
}

ScreenCell& ScreenConsole::at(int row, int column) {
  // Row 2, column 1 is index 80.
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
}

ScreenCell ScreenConsole::currentBlank() const {
  // A blinking colour is split up here: foreground 31 is stored as 15 with blink set.
  const bool blink = foreground_ >= kBlinkForeground;
  return ScreenCell{kSpace, blink ? foreground_ - kBlinkForeground : foreground_, background_,
                    blink};
}

}  // namespace qtally
