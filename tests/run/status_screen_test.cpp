#include "run/status_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "run/board_run.h"
#include "run/console.h"
#include "support/screen_console.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

// A text expected on the screen; a foreground of 16 to 31 means blinking.
struct Span {
  int row;
  int column;
  // A view only: the text it refers to must live as long as the span is in use.
  std::string_view text;
  int foreground;
  int background;
};

// One cell longer than the 24 characters of the analyzing line it covers, so columns 31 to 55 are
// overwritten.
constexpr std::string_view k25Spaces = "                         ";

// What the screen held before the run: every row full of dots in cyan on
// blue, so that the clear and the untouched row 25 both show.
constexpr unsigned char kBeforeCharacter = '.';
constexpr int kBeforeForeground = 3;
constexpr int kBeforeBackground = 1;

// The expected screen, kept apart from ScreenConsole so that the two can be compared without
// sharing any drawing code. Cells not covered by a span keep their starting state.
class Screen {
 public:
  // The screen as the start-of-run clear leaves it: rows 1 to 24 blank in
  // 7 on 0, row 25 as before the run.
  Screen() {
    // Only row 25 needs filling, since the clear does not reach it and the other cells already
    // start blank.
    for (int column = 1; column <= Console::kColumns; ++column) {
      at(25, column) = {kBeforeCharacter, kBeforeForeground, kBeforeBackground, false};
    }
  }

  // Lays one text over the picture. Foreground 28 gives colour 28 % 16 = 12 with the blink flag,
  // the form in which the console stores a cell. A later span replaces what an earlier one put in
  // the same cells, so calls must follow the drawing order. Returns the same object, so calls can
  // be chained.
  Screen& with(const Span& span) {
    const bool blink = span.foreground >= 16;
    for (std::size_t i = 0; i < span.text.size(); ++i) {
      at(span.row, span.column + static_cast<int>(i)) = {
          static_cast<unsigned char>(span.text[i]), span.foreground % 16, span.background, blink};
    }
    return *this;
  }
  // Applies the spans from first to last, which matters where two of them share a cell, as the
  // count's label and number do.
  Screen& with(const std::vector<Span>& spans) {
    for (const Span& span : spans) with(span);
    return *this;
  }

  // Takes positions counted from 1, as ScreenConsole does, so that picture can read either kind of
  // screen. Row 2, column 1 is index 80. The range is not checked.
  const ScreenCell& cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * Console::kColumns + column - 1)];
  }

 private:
  ScreenCell& at(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * Console::kColumns + column - 1)];
  }

  std::array<ScreenCell, Console::kRows * Console::kColumns> cells_{};
};

// One row as four strings of 80: the characters, the foreground and the
// background as hex digits, and '*' for a blinking cell.
struct RowPicture {
  std::string text, foreground, background, blink;
};

// Turns a row of either screen into strings, so that a mismatch is reported as a readable line and
// not as one message for each of 80 cells.
template <typename Cells>
RowPicture picture(const Cells& cells, int row) {
  static constexpr char kHex[] = "0123456789abcdef";
  RowPicture p;
  for (int column = 1; column <= Console::kColumns; ++column) {
    const ScreenCell& c = cells.cell(row, column);
    p.text += static_cast<char>(c.character);
    // The mask keeps the index within the sixteen hex digits even if a cell held a larger number.
    p.foreground += kHex[c.foreground & 15];
    p.background += kHex[c.background & 15];
    p.blink += c.blink ? '*' : '.';
  }
  return p;
}

// Compares all 25 rows, the untouched bottom row included. The checks do not stop at the first
// difference, so one failure shows every row and every aspect that is wrong.
void expectScreen(const ScreenConsole& actual, const Screen& expected) {
  for (int row = 1; row <= Console::kRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const RowPicture a = picture(actual, row);
    const RowPicture e = picture(expected, row);
    EXPECT_EQ(a.text, e.text);
    EXPECT_EQ(a.foreground, e.foreground);
    EXPECT_EQ(a.background, e.background);
    EXPECT_EQ(a.blink, e.blink);
  }
}

// A console showing the screen from before the run, in the start colours,
// and the status screen drawing on it.
struct DrawnRun {
  DrawnRun() {
    console.setColour(kBeforeForeground, kBeforeBackground);
    for (int row = 1; row <= Console::kRows; ++row) {
      console.locate(row, 1);
      // The text fills the row exactly. On row 25 the cursor stays on that row and nothing
      // scrolls, so the whole screen is covered.
      console.printLine(std::string(Console::kColumns, static_cast<char>(kBeforeCharacter)));
    }
    // Only the colours go back to the starting ones; the dots stay. The clear in begin() uses the
    // colours in force, so the expected blanks are 7 on 0.
    console.setColour(7, 0);
  }

  // Must be declared before the status screen, which is initialised with it: members are built in
  // the order of their declaration.
  ScreenConsole console;
  StatusScreen screen{console};
};

class StatusScreenTest : public ::testing::Test {
 protected:
  DrawnRun run_;
  // Short names for the parts of run_, which has to stay declared above them.
  ScreenConsole& console_ = run_.console;
  StatusScreen& screen_ = run_.screen;
};

const std::vector<Span> kTitleSpans = {
    {1, 17, "QuillonsTallyKeeper  (v 1.1)       February 16, 1995", 15, 0},
    {3, 20, StatusScreen::kFirstBanner, 7, 0},
    {5, 21, StatusScreen::kSecondBanner, 10, 0},
};
const std::vector<Span> kAnalyzingSpans = {{9, 31, "  Analyzing CALLERS.LOG ", 28, 0}};
// The expected texts for one count. The argument is kept as a view, so it must outlive the
// returned spans; the callers pass string literals.
std::vector<Span> countSpans(std::string_view printForm) {
  // The label is 20 characters long and covers columns 33 to 52. The number starts at column 52
  // too, so it must come second: its leading blank replaces the label's last one.
  return {{11, 33, "Today's Downloads = ", 14, 0}, {11, 52, printForm, 15, 0}};
}
// The blanks over the analyzing line are expected in 15 on 0, because the step sets no colour
// before printing them and the count before it ended in white. The list is therefore right only
// after a count has been shown.
const std::vector<Span> kSortingSpans = {
    {9, 31, k25Spaces, 15, 0},
    {13, 32, "Sorting File Information", 12, 0},
};
// The thinning step sets no colour either; 12 is what the sorting step leaves behind.
const std::vector<Span> kThinningSpans = {{15, 1, "Thinning files.....", 12, 0}};
const std::vector<Span> kCreatingSpans = {
    {17, 33, "Creating MONO Bulletin.", 7, 0},
    {18, 33, "Creating ANSI Bulletin.", 9, 0},
};
// The end of a run without downloads: the count is drawn as 0 and both bulletin lines start at
// column 32, where the normal branch has 33.
const std::vector<Span> kCreatingNoDownloadsSpans = {
    {11, 33, "Today's Downloads = ", 14, 0},
    {11, 52, " 0 ", 15, 0},
    {17, 32, "Creating MONO Bulletin.", 7, 0},
    {18, 32, "Creating ANSI Bulletin.", 9, 0},
};

// Rows 1 to 24 must lose their dots while row 25 keeps them, in their old colours.
TEST_F(StatusScreenTest, BeginClearsRows1To24AndKeepsRow25) {
  screen_.begin();
  expectScreen(console_, Screen());
  EXPECT_EQ(console_.cursorRow(), 1);
  EXPECT_EQ(console_.cursorColumn(), 1);
}

TEST_F(StatusScreenTest, TitleBlock) {
  screen_.begin();
  screen_.showTitle();
  expectScreen(console_, Screen().with(kTitleSpans));
  // The title is 52 characters long and starts at column 17, so 16 blanks stand before it and 12
  // after it.
  EXPECT_EQ(console_.rowText(1), std::string(16, ' ') +
                                     "QuillonsTallyKeeper  (v 1.1)       February 16, 1995" +
                                     std::string(12, ' '));
  // The banners are plain one-line texts: no control byte that a terminal
  // would act on.
  for (const std::string_view banner : {StatusScreen::kFirstBanner, StatusScreen::kSecondBanner}) {
    EXPECT_FALSE(banner.empty());
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
    // fail the comparison.
    for (const char c : banner) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << banner;
  }
}

TEST_F(StatusScreenTest, NormalRunWithAThinningPass) {
  screen_.begin();
  screen_.showTitle();
  screen_.showAnalyzing();
  // Each count is drawn over the one before it, as during a scan. Only the last one, 7, may remain
  // in the expected screen.
  for (int count = 1; count <= 7; ++count) screen_.showTodayCount(static_cast<Count>(count));
  screen_.showSortingInformation();
  screen_.showThinning();
  // Thinning leaves the cursor at row 20. The creating step must still put its lines on rows 17
  // and 18, which the full comparison below checks.
  EXPECT_EQ(console_.cursorRow(), 20);
  EXPECT_EQ(console_.cursorColumn(), 1);
  screen_.showCreating();

  expectScreen(console_, Screen()
                             .with(kTitleSpans)
                             .with(kAnalyzingSpans)
                             .with(countSpans(" 7 "))
                             .with(kSortingSpans)
                             .with(kThinningSpans)
                             .with(kCreatingSpans));
  // The count's leading blank lies over the label's last cell, in white.
  EXPECT_EQ(console_.rowText(11),
            std::string(32, ' ') + "Today's Downloads = 7 " + std::string(26, ' '));
  EXPECT_EQ(console_.cell(11, 52), (ScreenCell{' ', 15, 0, false}));
  EXPECT_EQ(console_.cell(11, 51), (ScreenCell{'=', 14, 0, false}));
  // The blinking line is gone from row 9, wiped by the blanks of the sorting step.
  EXPECT_EQ(console_.rowText(9), std::string(80, ' '));
  // The console is left as the last line left it.
  EXPECT_EQ(console_.cursorRow(), 19);
  EXPECT_EQ(console_.cursorColumn(), 1);
  EXPECT_EQ(console_.foreground(), 9);
  EXPECT_EQ(console_.background(), 0);
}

TEST_F(StatusScreenTest, NormalRunWithoutThinning) {
  screen_.begin();
  screen_.showTitle();
  screen_.showAnalyzing();
  screen_.showTodayCount(1);
  screen_.showSortingInformation();
  screen_.showCreating();
  expectScreen(console_, Screen()
                             .with(kTitleSpans)
                             .with(kAnalyzingSpans)
                             .with(countSpans(" 1 "))
                             .with(kSortingSpans)
                             .with(kCreatingSpans));
  EXPECT_EQ(console_.cursorRow(), 19);
  EXPECT_EQ(console_.foreground(), 9);
}

TEST_F(StatusScreenTest, EveryThinningPassLeavesTheSameScreen) {
  screen_.begin();
  screen_.showTitle();
  screen_.showAnalyzing();
  screen_.showTodayCount(250);
  screen_.showSortingInformation();
  screen_.showThinning();
  // A copy of the whole console taken after the first pass, to compare with the screen after each
  // repeated pass.
  const ScreenConsole afterFirst = console_;
  for (int pass = 2; pass <= 3; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    screen_.showThinning();
    for (int row = 1; row <= Console::kRows; ++row) {
      for (int column = 1; column <= Console::kColumns; ++column) {
        // Stops at the first difference, since a changed screen could otherwise give up to 2000
        // messages.
        ASSERT_EQ(console_.cell(row, column), afterFirst.cell(row, column))
            << row << ", " << column;
      }
    }
    EXPECT_EQ(console_.cursorRow(), 20);
    EXPECT_EQ(console_.cursorColumn(), 1);
    // Colour 12 must still be in force, because the next pass prints without setting one and would
    // otherwise come out in another colour.
    EXPECT_EQ(console_.foreground(), 12);
  }
  expectScreen(console_, Screen()
                             .with(kTitleSpans)
                             .with(kAnalyzingSpans)
                             .with(countSpans(" 250 "))
                             .with(kSortingSpans)
                             .with(kThinningSpans));
}

TEST_F(StatusScreenTest, NoDownloadsShowsACountOfZeroAndKeepsTheBlinkingLine) {
  screen_.begin();
  screen_.showTitle();
  screen_.showAnalyzing();
  screen_.showCreatingNoDownloads();
  expectScreen(console_,
               Screen().with(kTitleSpans).with(kAnalyzingSpans).with(kCreatingNoDownloadsSpans));
  // Column 31 is index 30 of the row text. The sorting step does not run in this branch, so
  // nothing has covered the line.
  EXPECT_EQ(console_.rowText(9).substr(30, 24), "  Analyzing CALLERS.LOG ");
  EXPECT_TRUE(console_.cell(9, 33).blink);
  EXPECT_EQ(console_.rowText(17),
            std::string(31, ' ') + "Creating MONO Bulletin." + std::string(26, ' '));
  EXPECT_EQ(console_.cursorRow(), 19);
  EXPECT_EQ(console_.foreground(), 9);
}

TEST_F(StatusScreenTest, NoDownloadsAfterACountThatWasResetShowsZeroOverIt) {
  screen_.begin();
  screen_.showTitle();
  screen_.showAnalyzing();
  // The 2 drawn here must be replaced completely: " 0 " has the same width as " 2 ", so no old
  // digit is left over.
  screen_.showTodayCount(2);  // then reset to 0 by the scan, which draws nothing
  screen_.showCreatingNoDownloads();
  expectScreen(console_,
               Screen().with(kTitleSpans).with(kAnalyzingSpans).with(kCreatingNoDownloadsSpans));
}

// The count field is never cleared: after 123, a reset and one new download,
// the old digit 3 stays in column 55.
TEST_F(StatusScreenTest, AShorterCountAfterAResetLeavesTheOldTail) {
  screen_.begin();
  screen_.showTitle();
  screen_.showAnalyzing();
  for (int count = 1; count <= 123; ++count) screen_.showTodayCount(static_cast<Count>(count));
  screen_.showTodayCount(1);
  // " 123 " put its digits in columns 53 to 55. " 1 " rewrites columns 52 to 54, so the four cells
  // from column 52 read blank, 1, blank, 3.
  EXPECT_EQ(console_.rowText(11).substr(51, 4), " 1 3");
  expectScreen(console_, Screen()
                             .with(kTitleSpans)
                             .with(kAnalyzingSpans)
                             .with(countSpans(" 123 "))
                             .with({11, 52, " 1 ", 15, 0}));
}

// A failure ends the run between two steps; the screen then shows exactly the
// steps drawn before it.
TEST(StatusScreenCutOffTest, ARunCutOffByAFailureShowsTheStepsDrawnSoFar) {
  // A step of the run: what can fail right after it, the call that draws it, and the texts it adds
  // to the screen.
  struct Step {
    const char* failureAfter;
    std::function<void(StatusScreen&)> draw;
    std::vector<Span> spans;
  };
  // In the order of a normal run, which has to be kept: the sorting and thinning texts are
  // expected in colours left by the step before them. The second count draws over the first, as it
  // does for a second download.
  const std::vector<Step> kSteps = {
      {"reading the configuration", [](StatusScreen& s) { s.begin(); }, {}},
      {"the work-file reset", [](StatusScreen& s) { s.showTitle(); }, kTitleSpans},
      {"opening the callers log", [](StatusScreen& s) { s.showAnalyzing(); }, kAnalyzingSpans},
      {"the scan, after one download", [](StatusScreen& s) { s.showTodayCount(1); },
       countSpans(" 1 ")},
      {"the unique list, after two downloads", [](StatusScreen& s) { s.showTodayCount(2); },
       countSpans(" 2 ")},
      {"the counts", [](StatusScreen& s) { s.showSortingInformation(); }, kSortingSpans},
      {"a thinning pass", [](StatusScreen& s) { s.showThinning(); }, kThinningSpans},
      {"writing a bulletin", [](StatusScreen& s) { s.showCreating(); }, kCreatingSpans},
  };
  // Each round stops one step later: done = 3 draws the clear, the title and the analyzing line
  // and expects nothing beyond them.
  for (std::size_t done = 1; done <= kSteps.size(); ++done) {
    SCOPED_TRACE(std::string("failure during ") + kSteps[done - 1].failureAfter);
    // A fresh console each time, so no round sees what a longer or shorter run has drawn.
    DrawnRun run;
    Screen expected;
    for (std::size_t i = 0; i < done; ++i) {
      kSteps[i].draw(run.screen);
      expected.with(kSteps[i].spans);
    }
    expectScreen(run.console, expected);
  }
}

// Records each console call, to check that a step makes exactly its calls.
class RecordingConsole : public Console {
 public:
  void clear() override { calls.push_back("clear"); }
  void setColour(int foreground, int background) override {
    calls.push_back("colour " + std::to_string(foreground) + "," + std::to_string(background));
  }
  void locate(int row, int column) override {
    calls.push_back("locate " + std::to_string(row) + "," + std::to_string(column));
  }
  void printLine(std::string_view text) override {
    calls.push_back("print [" + std::string(text) + "]");
  }
  void restore() override { calls.push_back("restore"); }

  // The calls in the order in which they came, written as text so that a mismatch can be read
  // directly in the test's output.
  std::vector<std::string> calls;
};

// The comparisons of whole screens cannot see a needless colour change or cursor move. Here the
// list of calls must match exactly, in number and in order.
TEST(StatusScreenCallsTest, EachStepMakesExactlyItsConsoleCalls) {
  using Calls = std::vector<std::string>;
  const std::string banner1 = "print [" + std::string(StatusScreen::kFirstBanner) + "]";
  const std::string banner2 = "print [" + std::string(StatusScreen::kSecondBanner) + "]";
  struct CallCase {
    const char* step;
    std::function<void(StatusScreen&)> draw;
    Calls calls;
  };
  const CallCase kCases[] = {
      {"begin", [](StatusScreen& s) { s.begin(); }, {"clear"}},
      {"title",
       [](StatusScreen& s) { s.showTitle(); },
       {"colour 15,0", "locate 1,17",
        "print [QuillonsTallyKeeper  (v 1.1)       February 16, 1995]", "colour 7,0", "locate 3,20",
        banner1, "colour 10,0", "locate 5,21", banner2}},
      {"analyzing",
       [](StatusScreen& s) { s.showAnalyzing(); },
       {"colour 28,0", "locate 9,31", "print [  Analyzing CALLERS.LOG ]"}},
      {"count",
       [](StatusScreen& s) { s.showTodayCount(42); },
       {"colour 14,0", "locate 11,33", "print [Today's Downloads = ]", "colour 15,0",
        "locate 11,52", "print [ 42 ]"}},
      {"sorting: the blanks in the colours in force",
       [](StatusScreen& s) { s.showSortingInformation(); },
       {"locate 9,31", "print [                         ]", "colour 12,0", "locate 13,32",
        "print [Sorting File Information]"}},
      {"thinning: no colour of its own, cursor left at 20, 1",
       [](StatusScreen& s) { s.showThinning(); },
       {"locate 15,1", "print [Thinning files.....]", "locate 20,1"}},
      {"creating, normal branch",
       [](StatusScreen& s) { s.showCreating(); },
       {"colour 7,0", "locate 17,33", "print [Creating MONO Bulletin.]", "colour 9,0",
        "locate 18,33", "print [Creating ANSI Bulletin.]"}},
      {"creating, no-downloads branch",
       [](StatusScreen& s) { s.showCreatingNoDownloads(); },
       {"colour 14,0", "locate 11,33", "print [Today's Downloads = ]", "colour 15,0",
        "locate 11,52", "print [ 0 ]", "colour 7,0", "locate 17,32",
        "print [Creating MONO Bulletin.]", "colour 9,0", "locate 18,32",
        "print [Creating ANSI Bulletin.]"}},
  };
  for (const CallCase& c : kCases) {
    SCOPED_TRACE(c.step);
    // Each step runs alone on a new recorder, so the expected list holds its own calls and nothing
    // left from another step.
    RecordingConsole console;
    StatusScreen screen(console);
    c.draw(screen);
    EXPECT_EQ(console.calls, c.calls);
  }
}

// The counts of a busy day go up one by one, and their forms are counted on
// from the last one shown: the count printed is its print form whatever came
// before it, over every carry, a reset, a jump and the end of the whole
// forms.
TEST(StatusScreenCallsTest, EveryCountShownIsItsPrintForm) {
  std::vector<Count> counts;
  // Adds the counts from the first to the last, both included. The values used stay far below
  // 2^24, so adding 1 is exact even in single precision.
  const auto run = [&](Count from, Count to) {
    for (Count c = from; c <= to; ++c) counts.push_back(c);
  };
  // Passes the carries that add a digit at 10, 100 and 1000, and many that do not, such as 19 to
  // 20 and 1199 to 1200.
  run(0, 1205);
  // From here on only the neighbourhood of each longer carry is tried: 9999 to 10000, then 999999
  // to 1000000.
  run(9998, 10001);
  run(999998, 1000001);
  run(9999997, 10000002);  // 10000000 is shown as " 1E+07 "
  run(0, 3);               // a reset
  // Values that do not follow from the one before by adding 1: jumps, fractions, a step from 3.5
  // to 4, a negative number and a return to 0.
  counts.insert(counts.end(), {5, 7, 2.5F, 3.5F, 4, 5, -1, 0, 1});
  RecordingConsole console;
  // One status screen serves the whole sequence, because what is tested is whether the last count
  // shown affects the next one.
  StatusScreen screen(console);
  for (const Count count : counts) {
    SCOPED_TRACE(count);
    // Emptied for each count, so that the number of calls and the last entry belong to this count
    // alone.
    console.calls.clear();
    screen.showTodayCount(count);
    // Colour, position and text for the label, then the same three for the number, which makes the
    // number's text the last call. The check must stop the test on failure, since back() needs a
    // list that is not empty.
    ASSERT_EQ(console.calls.size(), 6U);
    ASSERT_EQ(console.calls.back(), "print [" + printForm(count) + "]");
  }
}

// With standard output no terminal the running count is drawn once, at
// its end, and leaves the screen the counts drawn one by one leave: the
// tails of longer counts before a reset included.
TEST(StatusScreenKeptCountTest, DrawnOnceItLeavesWhatEveryCountDrawnLeaves) {
  const auto rising = [](std::vector<Count>& counts, int to) {
    for (int c = 1; c <= to; ++c) counts.push_back(static_cast<Count>(c));
  };
  struct Case {
    std::vector<int> stretches;  // each counts from 1 up to this, after a reset
    const char* why;
  };
  const Case kCases[] = {
      {{}, "no download of today: no count line"},
      {{5}, "one stretch"},
      {{1205}, "a stretch over several carries"},
      {{123, 1}, "a reset leaves the tail of the longer count"},
      {{123, 45, 7}, "each shorter count leaves the tail of the one before"},
      {{7, 12345, 99, 3}, "a longer count after a reset covers the shorter"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::vector<Count> counts;
    for (int to : c.stretches) rising(counts, to);
    ScreenConsole every;
    ScreenConsole once;
    RecordingConsole onceCalls;
    RecordingConsole runCalls;
    StatusScreen everyScreen(every);
    StatusScreen onceScreen(once, StatusScreen::RunningCount::kOnce);
    StatusScreen callsScreen(onceCalls, StatusScreen::RunningCount::kOnce);
    StatusScreen runScreen(runCalls, StatusScreen::RunningCount::kOnce);
    EXPECT_TRUE(everyScreen.drawsEveryCount());
    EXPECT_FALSE(onceScreen.drawsEveryCount());
    for (StatusScreen* screen : {&everyScreen, &onceScreen, &callsScreen, &runScreen}) {
      screen->begin();
      screen->showTitle();
      screen->showAnalyzing();
    }
    onceCalls.calls.clear();
    runCalls.calls.clear();
    for (const Count count : counts) {
      everyScreen.showTodayCount(count);
      onceScreen.showTodayCount(count);
      callsScreen.showTodayCount(count);
    }
    // The same counts kept in runs, each stretch cut in two (a run of one
    // count where it has one).
    for (int to : c.stretches) {
      const int half = (to + 1) / 2;
      runScreen.keepTodayCounts(1, static_cast<Count>(half));
      if (half < to)
        runScreen.keepTodayCounts(static_cast<Count>(half + 1), static_cast<Count>(to));
    }
    EXPECT_EQ(onceCalls.calls, std::vector<std::string>{}) << "a count was drawn before its end";
    EXPECT_EQ(runCalls.calls, std::vector<std::string>{}) << "a count was drawn before its end";
    onceScreen.showKeptCount();
    callsScreen.showKeptCount();
    runScreen.showKeptCount();
    EXPECT_EQ(onceCalls.calls.size(), counts.empty() ? 0U : 6U);
    EXPECT_EQ(runCalls.calls, onceCalls.calls);
    EXPECT_TRUE(sameScreen(every, once));
    // The blanks of the next step go out in the colours the count left.
    everyScreen.showSortingInformation();
    onceScreen.showSortingInformation();
    onceScreen.showKeptCount();
    EXPECT_TRUE(sameScreen(every, once));
    // Thinning passes, each drawing what the first drew, are drawn once.
    onceCalls.calls.clear();
    for (int pass = 0; pass < 3; ++pass) {
      everyScreen.showThinning();
      onceScreen.showThinning();
      callsScreen.showThinning();
      EXPECT_TRUE(sameScreen(every, once));
    }
    EXPECT_EQ(onceCalls.calls.size(), 3U);
  }
}

}  // namespace
}  // namespace qtally
