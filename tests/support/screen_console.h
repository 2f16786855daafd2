#ifndef QTALLY_TESTS_SUPPORT_SCREEN_CONSOLE_H_
#define QTALLY_TESTS_SUPPORT_SCREEN_CONSOLE_H_

#include <array>
#include <string>
#include <string_view>

#include "run/console.h"

namespace qtally {

// One character cell: a CP437 byte, its colours and whether it blinks.
struct ScreenCell {
  unsigned char character = ' ';
  int foreground = 7;  // 0 to 15; a blinking colour keeps its plain value here
  int background = 0;  // 0 to 15
  bool blink = false;

  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

// An in-memory 80 x 25 screen whose cells, cursor and colours can be read
// back, for tests. A printLine never wraps: characters that would fall past
// column 80 are dropped. A line end on row 25 leaves the cursor on row 25,
// column 1, since the screen never scrolls. Intentionally copyable, so a test
// can keep a snapshot.
class ScreenConsole : public Console {
 public:
  // Every cell a space in 7 on 0, the cursor at 1, 1, current colours 7 on 0.
  ScreenConsole() = default;

  void clear() override;
  void setColour(int foreground, int background) override;
  void locate(int row, int column) override;
  void printLine(std::string_view text) override;
  // Changes no cell, the cursor or the colours; counted (restoreCount).
  void restore() override { ++restoreCount_; }

  // The cell at row, column (from 1). Fails outside the screen.
  const ScreenCell& cell(int row, int column) const;
  // The 80 characters of a row (from 1). Fails outside the screen.
  std::string rowText(int row) const;

  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  // The current colours as last given to setColour (foreground 0 to 31).
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  int restoreCount() const { return restoreCount_; }

 private:
  ScreenCell& at(int row, int column);
  ScreenCell currentBlank() const;

  std::array<ScreenCell, kRows * kColumns> cells_{};
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  int restoreCount_ = 0;
};

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_SCREEN_CONSOLE_H_
