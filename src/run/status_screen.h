#ifndef QTALLY_RUN_STATUS_SCREEN_H_
#define QTALLY_RUN_STATUS_SCREEN_H_

#include <string>
#include <string_view>

#include "records/number_text.h"

namespace qtally {

class Console;

// The status screen of a run, one method per step of the script, each drawing
// its lines with setColour, locate, printLine and printLineAt. The run
// driver calls them in run order; a run cut off by a failure simply stops
// calling them, and the screen shows the steps drawn so far. Each step
// before a phase that may take long hands its lines to the display.
// REQUIRES: `console` outlives this screen.
class StatusScreen {
 public:
  static constexpr std::string_view kTitle = "QuillonsTallyKeeper  (v 1.1)       February 16, 1995";
  static constexpr std::string_view kFirstBanner =
      "Today's Downloads bulletins from the callers log";
  static constexpr std::string_view kSecondBanner =
      "Counts and ranks the files that callers took today";

  // How the count of today's downloads is drawn as the scan goes.
  enum class RunningCount {
    kEvery,  // after every download, as a terminal shows it
    kOnce,   // once, at its end (showKeptCount), and the thinning line of
             // the first pass alone, which every later one draws again: output
             // that nobody watches as it comes (a file, a pipe) stays a few
             // kilobytes a run, whatever the day
  };

  explicit StatusScreen(Console& console, RunningCount runningCount = RunningCount::kEvery)
      : console_(console), drawEveryCount_(runningCount == RunningCount::kEvery) {}

  // Clears rows 1 to 24 in the start colours (7 on 0, the console's own).
  void begin();
  // The title at 1, 17 in 15 on 0 and the banner lines at 3, 20 (7 on 0) and
  // 5, 21 (10 on 0).
  void showTitle();
  // "  Analyzing CALLERS.LOG " at 9, 31, blinking light red (28 on 0).
  void showAnalyzing();
  // "Today's Downloads = " at 11, 33 in 14 on 0, then the count's print form at
  // 11, 52 in 15 on 0. The field is not cleared first: a shorter count leaves
  // the tail of a longer earlier one. With RunningCount::kOnce it is only
  // kept, to be drawn by showKeptCount.
  void showTodayCount(Count todayCount);
  // With RunningCount::kOnce, showTodayCount of first, first + 1, ..., last
  // in turn (each one more than the one before, as Count adds): only the
  // last is kept, the counts in between leave nothing. REQUIRES:
  // RunningCount::kOnce (a screen that draws every count is told them one
  // by one).
  void keepTodayCounts(Count first, Count last);
  // Whether every count is drawn as it comes (RunningCount::kEvery).
  bool drawsEveryCount() const { return drawEveryCount_; }
  // With RunningCount::kOnce, draws the count line as the counts kept since
  // the last call would have left it, drawn one by one (the tails of longer
  // counts included), and hands it to the display; nothing when none was
  // kept.
  void showKeptCount();
  // Blanks the "Analyzing" line (25 spaces at 9, 31 in the colours in force),
  // then "Sorting File Information" at 13, 32 in 12 on 0.
  void showSortingInformation();
  // "Thinning files....." at 15, 1 in the colours in force, then the cursor to
  // 20, 1. With RunningCount::kOnce, only at the first pass.
  void showThinning();
  // The no-downloads end: the count line showing 0, then the two "Creating"
  // lines at 17, 32 (7 on 0) and 18, 32 (9 on 0).
  void showCreatingNoDownloads();
  // The normal end: the two "Creating" lines at 17, 33 (7 on 0) and 18, 33
  // (9 on 0); the cursor is left at 19, 1.
  void showCreating();

 private:
  void showCreatingAt(int column);
  void drawTodayCount(Count todayCount);
  // Lays the print form of the last count kept over keptField_.
  void layKeptCount();
  // The print form of `count`, kept for the next: a busy day's counts go up
  // one by one, and the form of one more is the last one's digits counted
  // on.
  std::string_view countText(Count count);

  Console& console_;
  std::string countText_;
  Count countShown_ = -1;  // whose form countText_ holds; -1 for none
  bool drawEveryCount_;
  // For RunningCount::kOnce: the last count kept (-1 for none), and the
  // field's bytes as the counts before it left them. Counts kept one after
  // another each cover the one before; only a count set back leaves a tail.
  Count keptCount_ = -1;
  std::string keptField_;
  bool thinningShown_ = false;
};

}  // namespace qtally

#endif  // QTALLY_RUN_STATUS_SCREEN_H_
