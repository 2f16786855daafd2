#ifndef QTALLY_RUN_CONSOLE_H_
#define QTALLY_RUN_CONSOLE_H_

#include <string_view>

namespace qtally {

// An 80 x 25 text screen with the 16-colour PC palette. Foreground 16 to 31 is
// colour (value - 16), blinking. Rows and columns count from 1. Every write
// starts at the cursor, covers only its own cells and ends with the cursor at
// column 1 of the next row; the screen never scrolls.
class Console {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  virtual ~Console() = default;

  // Fills rows 1 to 24 with spaces in the current colours; cursor to 1, 1.
  virtual void clear() = 0;
  // REQUIRES nothing: a foreground outside 0-31 or background outside 0-15
  // is a failure of the run.
  virtual void setColour(int foreground, int background) = 0;
  // A row outside 1-25 or a column outside 1-80 is a failure of the run.
  virtual void locate(int row, int column) = 0;
  // Writes `text` from the cursor in the current colours, then moves to
  // column 1 of the next row.
  virtual void printLine(std::string_view text) = 0;
  // Gives the display back as whoever uses it next expects it, at every end
  // of a run after the last drawing: character attributes reset and the
  // cursor visible. The cells stay exactly as drawn.
  virtual void restore() = 0;
  // Hands what was drawn so far to the display, where a phase that may
  // take long begins. A console that shows each write at once does nothing.
  virtual void flush() {}
  // True once the display took no more of what was drawn (a write failed):
  // what was drawn from then on is not shown, and the run goes on.
  virtual bool failed() const { return false; }
  // The system's error number of that failure, where it told one, or 0.
  virtual int failureError() const { return 0; }
  // locate, then printLine: a console may send both at once.
  virtual void printLineAt(int row, int column, std::string_view text) {
    locate(row, column);
    printLine(text);
  }
};

}  // namespace qtally

#endif  // QTALLY_RUN_CONSOLE_H_
