#ifndef QTALLY_RUN_CONSOLE_BOUNDS_H_
#define QTALLY_RUN_CONSOLE_BOUNDS_H_

#include "run/console.h"

namespace qtally {

// The last row that clear blanks; row 25 below it is never cleared.
inline constexpr int kTextAreaRows = 24;

// A foreground of kBlinkForeground or more is colour (value - 16), blinking.
inline constexpr int kBlinkForeground = 16;
inline constexpr int kLastForeground = 31;
inline constexpr int kLastBackground = 15;

// The failures of checkColour and checkPosition.
[[noreturn]] void failColour(int foreground, int background);
[[noreturn]] void failPosition(int row, int column);

// Fails unless foreground is 0 to 31 and background 0 to 15. (Inline: the
// count shown after every download sets two colours and two places.)
inline void checkColour(int foreground, int background) {
  if (foreground < 0 || foreground > kLastForeground || background < 0 ||
      background > kLastBackground) [[unlikely]] {
    failColour(foreground, background);
  }
}

// Fails unless row is 1 to 25 and column 1 to 80.
inline void checkPosition(int row, int column) {
  if (row < 1 || row > Console::kRows || column < 1 || column > Console::kColumns) [[unlikely]] {
    failPosition(row, column);
  }
}

}  // namespace qtally

#endif  // QTALLY_RUN_CONSOLE_BOUNDS_H_
