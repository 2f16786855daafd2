#include "run/status_screen.h"

#include <cstddef>
#include <cstdint>

#include "run/console.h"

namespace qtally {
namespace {

constexpr int kBlack = 0;
constexpr int kLightGrey = 7;
constexpr int kLightBlue = 9;
constexpr int kLightGreen = 10;
constexpr int kLightRed = 12;
constexpr int kYellow = 14;
constexpr int kWhite = 15;
constexpr int kBlinking = 16;

constexpr int kTitleRow = 1;
constexpr int kTitleColumn = 17;
constexpr int kFirstBannerRow = 3;
constexpr int kFirstBannerColumn = 20;
constexpr int kSecondBannerRow = 5;
constexpr int kSecondBannerColumn = 21;
constexpr int kAnalyzingRow = 9;
constexpr int kAnalyzingColumn = 31;
constexpr int kCountRow = 11;
constexpr int kCountLabelColumn = 33;
// One left of the label's end: the count's leading blank covers the label's
// trailing space, so the digits start in column 53.
constexpr int kCountColumn = 52;
constexpr int kSortingRow = 13;
constexpr int kSortingColumn = 32;
constexpr int kThinningRow = 15;
constexpr int kThinningColumn = 1;
constexpr int kAfterThinningRow = 20;
constexpr int kAfterThinningColumn = 1;
constexpr int kMonoRow = 17;
constexpr int kAnsiRow = 18;
constexpr int kCreatingColumn = 33;
constexpr int kCreatingNoDownloadsColumn = 32;

constexpr std::string_view kAnalyzing = "  Analyzing CALLERS.LOG ";
// One wider than the "Analyzing" line, columns 31 to 55.
constexpr std::string_view kAnalyzingBlank = "                         ";
constexpr std::string_view kCountLabel = "Today's Downloads = ";
constexpr std::string_view kSorting = "Sorting File Information";
constexpr std::string_view kThinning = "Thinning files.....";
constexpr std::string_view kCreatingMono = "Creating MONO Bulletin.";
constexpr std::string_view kCreatingAnsi = "Creating ANSI Bulletin.";

constexpr bool fitsRow(std::string_view text, int column) {
  return column - 1 + static_cast<int>(text.size()) <= Console::kColumns;
}
static_assert(fitsRow(StatusScreen::kTitle, kTitleColumn));
static_assert(fitsRow(StatusScreen::kFirstBanner, kFirstBannerColumn));
static_assert(fitsRow(StatusScreen::kSecondBanner, kSecondBannerColumn));
static_assert(kAnalyzingBlank.size() == 25);

}  // namespace

void StatusScreen::begin() { console_.clear(); }

void StatusScreen::showTitle() {
  console_.setColour(kWhite, kBlack);
  console_.locate(kTitleRow, kTitleColumn);
  console_.printLine(kTitle);
  console_.setColour(kLightGrey, kBlack);
  console_.locate(kFirstBannerRow, kFirstBannerColumn);
  console_.printLine(kFirstBanner);
  console_.setColour(kLightGreen, kBlack);
  console_.locate(kSecondBannerRow, kSecondBannerColumn);
  console_.printLine(kSecondBanner);
}

void StatusScreen::showAnalyzing() {
  console_.setColour(kBlinking + kLightRed, kBlack);
  console_.locate(kAnalyzingRow, kAnalyzingColumn);
  console_.printLine(kAnalyzing);
  // The scan comes next.
  console_.flush();
}

void StatusScreen::showTodayCount(Count todayCount) {
  if (drawEveryCount_) {
    drawTodayCount(todayCount);
    return;
  }
  // The counts of one stretch rise one by one, each covering the last.
  if (keptCount_ >= 0 && todayCount != keptCount_ + 1) layKeptCount();
  keptCount_ = todayCount;
}

void StatusScreen::keepTodayCounts(Count first, Count last) {
  showTodayCount(first);
  if (!drawEveryCount_) keptCount_ = last;
}

void StatusScreen::layKeptCount() {
  const std::string text = printForm(keptCount_);
  if (keptField_.size() < text.size()) keptField_.resize(text.size(), ' ');
  keptField_.replace(0, text.size(), text);
}

void StatusScreen::showKeptCount() {
  if (keptCount_ < 0) return;
  layKeptCount();
  keptCount_ = -1;
  console_.setColour(kYellow, kBlack);
  console_.printLineAt(kCountRow, kCountLabelColumn, kCountLabel);
  console_.setColour(kWhite, kBlack);
  console_.printLineAt(kCountRow, kCountColumn, keptField_);
  console_.flush();
}

void StatusScreen::drawTodayCount(Count todayCount) {
  // Shown after every download of the day: each line goes out in one write.
  console_.setColour(kYellow, kBlack);
  console_.printLineAt(kCountRow, kCountLabelColumn, kCountLabel);
  console_.setColour(kWhite, kBlack);
  console_.printLineAt(kCountRow, kCountColumn, countText(todayCount));
}

std::string_view StatusScreen::countText(Count count) {
  // Whole counts up to here are exact in a Count, and their forms are the
  // sign position, the digits and a space: " 41 ", " 42 ", ..., " 9999999 ".
  constexpr Count kLastCountedOn = 9'999'999;
  if (countShown_ >= 0 && count == countShown_ + 1 && count <= kLastCountedOn &&
      countShown_ == static_cast<Count>(static_cast<std::uint32_t>(countShown_))) {
    // From the last digit back, nines become zeros; the first other digit
    // goes up one, or a 1 goes in front when they were all nines.
    std::size_t at = countText_.size() - 2;
    while (countText_[at] == '9') countText_[at--] = '0';
    if (at == 0) {
      countText_.insert(1, 1, '1');
    } else {
      ++countText_[at];
    }
  } else {
    countText_ = printForm(count);
  }
  countShown_ = count;
  return countText_;
}

void StatusScreen::showSortingInformation() {
  // No colour change: the blanks go out in whatever the last count left.
  console_.locate(kAnalyzingRow, kAnalyzingColumn);
  console_.printLine(kAnalyzingBlank);
  console_.setColour(kLightRed, kBlack);
  console_.locate(kSortingRow, kSortingColumn);
  console_.printLine(kSorting);
  console_.flush();
}

void StatusScreen::showThinning() {
  // Each pass leaves the screen as the first one did.
  if (!drawEveryCount_ && thinningShown_) return;
  thinningShown_ = true;
  console_.locate(kThinningRow, kThinningColumn);
  console_.printLine(kThinning);
  console_.locate(kAfterThinningRow, kAfterThinningColumn);
  console_.flush();
}

void StatusScreen::showCreatingNoDownloads() {
  // The end's own count line, drawn whatever the running count did.
  drawTodayCount(0);
  showCreatingAt(kCreatingNoDownloadsColumn);
}

void StatusScreen::showCreating() { showCreatingAt(kCreatingColumn); }

void StatusScreen::showCreatingAt(int column) {
  console_.setColour(kLightGrey, kBlack);
  console_.locate(kMonoRow, column);
  console_.printLine(kCreatingMono);
  console_.setColour(kLightBlue, kBlack);
  console_.locate(kAnsiRow, column);
  console_.printLine(kCreatingAnsi);
  console_.flush();
}

}  // namespace qtally
