/*
 * Turns a colour pair or cursor place that the inline checks have refused into the message passed
 * to fail.
 */
#include "run/console_bounds.h"

#include <string>

#include "base/failure.h"
#include "run/console.h"

namespace qtally {

void failColour(int foreground, int background) {
  // The check has already failed, so a foreground in range means the background is outside: 3, 16
  // blames the background, while 32, 16 names only the foreground.
  const bool foregroundOutside = foreground < 0 || foreground > kLastForeground;
  fail("cannot set console colours " + std::to_string(foreground) + ", " +
           std::to_string(background),
       foregroundOutside ? "foreground outside 0 to " + std::to_string(kLastForeground)
                         : "background outside 0 to " + std::to_string(kLastBackground));
}

void failPosition(int row, int column) {
  const bool rowOutside = row < 1 || row > Console::kRows;
  fail("cannot locate console cursor at " + std::to_string(row) + ", " + std::to_string(column),
       rowOutside ? "row outside 1 to " + std::to_string(Console::kRows)
                  : "column outside 1 to " + std::to_string(Console::kColumns));
}

}  // namespace qtally
