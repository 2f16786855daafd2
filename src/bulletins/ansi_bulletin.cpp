#include "bulletins/ansi_bulletin.h"

#include <string>
#include <string_view>

#include "bulletins/bulletin_lines.h"
#include "records/file_replace.h"

namespace qtally {
namespace {

// Control sequences, each ESC (byte 27) and its characters. A graphic
// rendition sequence changes only the attributes it names.
constexpr std::string_view kEraseDisplay = "\x1B[2J";
constexpr std::string_view kCursorRow2 = "\x1B[2H";
constexpr std::string_view kCursorRow3 = "\x1B[3H";
constexpr std::string_view kCursorRow4 = "\x1B[4H";
constexpr std::string_view kCursorRow5 = "\x1B[5H";
constexpr std::string_view kCursorRow6 = "\x1B[6H";
constexpr std::string_view kCursorRow7 = "\x1B[7H";
constexpr std::string_view kBlackBackground = "\x1B[40m";
constexpr std::string_view kBarColours = "\x1B[1;37;44m";    // bright white on blue
constexpr std::string_view kFrameColours = "\x1B[1;37;43m";  // bright white on yellow
constexpr std::string_view kGreenBackground = "\x1B[42m";
constexpr std::string_view kWhiteForeground = "\x1B[37m";
constexpr std::string_view kNameColour = "\x1B[1;33m";  // bright yellow
constexpr std::string_view kAttributesOff = "\x1B[0m";

// The two lines between the product line and the pause token.
constexpr std::string_view kSpacerLine = "  ";

// `lead` (a cursor move, or the black background), the margin, then `frame`
// in the frame colours, and back to black.
void appendFrameLine(std::string& out, std::string_view lead, std::string_view frame) {
  appendLine(out, {lead, kBoxMargin, kFrameColours, frame, kBlackBackground});
}

// Title with the screen erase, then top border, column header and separator
// placed at rows 2 to 4; later lines follow from the line ends.
void appendHead(std::string& out) {
  appendLine(
      out, {kBlackBackground, kEraseDisplay, kBoxMargin, kBarColours, kTitleBar, kBlackBackground});
  appendFrameLine(out, kCursorRow2, kBoxTop);
  appendLine(out, {kCursorRow3, kBoxMargin, kFrameColours, kBoxBar, kGreenBackground, kHeaderIndent,
                   kWhiteForeground, kHeaderLabels, kFrameColours, kBoxBar, kBlackBackground});
  appendFrameLine(out, kCursorRow4, kBoxSeparator);
}

// Bottom border, product line, two spacer lines, and all attributes off just
// before the pause token, which ends the file.
void appendFoot(std::string& out) {
  appendFrameLine(out, kBlackBackground, kBoxBottom);
  appendLine(out, {kBlackBackground, kBoxMargin, kBarColours, kProductBar, kBlackBackground});
  appendLine(out, {kSpacerLine});
  appendLine(out, {kSpacerLine});
  appendLine(out, {kAttributesOff, kPauseToken});
}

}  // namespace

namespace ansi_bulletin {

std::string rankedBytes(const DisplayRows& rows) {
  std::string out;
  appendHead(out);
  for (const DisplayRow& row : rows) {
    if (!isListedRow(row)) continue;
    const std::string name = shownName(row);
    appendLine(out, {kBlackBackground, kBoxMargin, kFrameColours, kRowOpen, kNameColour, name,
                     kWhiteForeground, kNameCountGap, row.count.view(), kFrameColours,
                     rowClose(row.count), kBlackBackground});
  }
  appendFoot(out);
  return out;
}

std::string noDownloadsBytes() {
  std::string out;
  appendHead(out);
  appendFrameLine(out, kCursorRow5, kBoxBlank);
  appendLine(out, {kCursorRow6, kBoxMargin, kFrameColours, kRowOpen, kNameColour, kNoDownloadsText,
                   kFrameColours, kNoDownloadsClose, kBlackBackground});
  appendFrameLine(out, kCursorRow7, kBoxBlank);
  appendFoot(out);
  return out;
}

void writeRanked(FileTable& files, const std::string& path, const DisplayRows& rows) {
  replaceFile(files, path, rankedBytes(rows), Durability::kSynced);
}

void writeNoDownloads(FileTable& files, const std::string& path) {
  replaceFile(files, path, noDownloadsBytes(), Durability::kSynced);
}

}  // namespace ansi_bulletin
}  // namespace qtally
