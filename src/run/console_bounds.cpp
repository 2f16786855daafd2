#include "run/console_bounds.h"

#include <string>

#include "base/failure.h"
#include "run/console.h"

namespace qtally {

void checkColour(int foreground, int background) {
  const auto what = [&] {
    return "cannot set console colours " + std::to_string(foreground) + ", " +
           std::to_string(background);
  };
  if (foreground < 0 || foreground > kLastForeground) {
    fail(what(), "foreground outside 0 to " + std::to_string(kLastForeground));
  }
  if (background < 0 || background > kLastBackground) {
    fail(what(), "background outside 0 to " + std::to_string(kLastBackground));
  }
}

void checkPosition(int row, int column) {
  const auto what = [&] {
    return "cannot locate console cursor at " + std::to_string(row) + ", " + std::to_string(column);
  };
  if (row < 1 || row > Console::kRows) {
    fail(what(), "row outside 1 to " + std::to_string(Console::kRows));
  }
  if (column < 1 || column > Console::kColumns) {
    fail(what(), "column outside 1 to " + std::to_string(Console::kColumns));
  }
}

}  // namespace qtally
