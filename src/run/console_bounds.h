#ifndef QTALLY_RUN_CONSOLE_BOUNDS_H_
#define QTALLY_RUN_CONSOLE_BOUNDS_H_

namespace qtally {

// The last row that clear blanks; row 25 below it is never cleared.
inline constexpr int kTextAreaRows = 24;

// A foreground of kBlinkForeground or more is colour (value - 16), blinking.
inline constexpr int kBlinkForeground = 16;
inline constexpr int kLastForeground = 31;
inline constexpr int kLastBackground = 15;

// Fails unless foreground is 0 to 31 and background 0 to 15.
void checkColour(int foreground, int background);

// Fails unless row is 1 to 25 and column 1 to 80.
void checkPosition(int row, int column);

}  // namespace qtally

#endif  // QTALLY_RUN_CONSOLE_BOUNDS_H_
