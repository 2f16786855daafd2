#ifndef QTALLY_BULLETINS_BULLETIN_LINES_H_
#define QTALLY_BULLETINS_BULLETIN_LINES_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tally/display_rows.h"

namespace qtally {

// The pieces that the mono and ANSI bulletins share, in both their ranked and
// no-downloads forms. Box characters are code page 437 bytes. Every box line
// is the margin followed by 27 columns: a bar, 25 columns inside, a bar.

// The 27 spaces in front of the box, and in front of the title and product
// bars, which are as wide as the box.
inline constexpr std::string_view kBoxMargin = "                           ";
inline constexpr std::string_view kTitleBar = "     Today's Downloads     ";
inline constexpr std::string_view kProductBar = " QuillonsTallyKeeper  v1.1 ";

inline constexpr std::string_view kBoxTop =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
inline constexpr std::string_view kBoxSeparator =
    "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4";
inline constexpr std::string_view kBoxBottom =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
inline constexpr std::string_view kBoxBlank = "\xB3                         \xB3";
inline constexpr std::string_view kBoxBar = "\xB3";

// The column header inside the box: an indent, then the two column labels.
inline constexpr std::string_view kHeaderIndent = "   ";
inline constexpr std::string_view kHeaderLabels = "FILENAME        # DL  ";

// A data row is kRowOpen, the 18-byte name, kNameCountGap, the count field
// and rowClose: the count's digits and spaces take kCountColumns columns
// before the bar, so a count of four or five digits takes the spaces that
// follow a shorter one and the box stays closed; a longer count widens its
// row.
inline constexpr std::string_view kRowOpen = "\xB3 ";
inline constexpr std::string_view kNameCountGap = " ";
inline constexpr std::string_view kRowClose = "  \xB3";
inline constexpr std::size_t kCountColumns = 5;

// The end of a data row after its count field: the spaces left of the
// kCountColumns columns (two after a count of up to three digits), then the
// bar.
std::string_view rowClose(const CountField& count);

// The middle line of the no-downloads box is kRowOpen, kNoDownloadsText and
// kNoDownloadsClose.
inline constexpr std::string_view kNoDownloadsText = "    No Downloads Yet";
inline constexpr std::string_view kNoDownloadsClose = "    \xB3";

// The token the board's bulletin display acts on.
inline constexpr std::string_view kPauseToken = "@PAUSE@";

// The row test: a row is listed when its name field compares greater than " "
// in text order, that is when its first byte is a space or above.
bool isListedRow(const DisplayRow& row);

// A listed row's name as both bulletins show it: each control byte of it
// (below 32, or 127) is written as kShownControl, so that no byte that an
// uploader chose reaches a caller's terminal as a control: no escape
// sequence that remaps a key, moves the cursor or recolours, no bell. Every
// other byte, the code page 437 characters from 128 up included, stays, and
// the name keeps its 18 bytes. The work files and the tally keep the name as
// it was extracted.
inline constexpr char kShownControl = '?';
std::string shownName(const DisplayRow& row);

// Appends `pieces` one after another, then CR LF.
void appendLine(std::string& out, std::initializer_list<std::string_view> pieces);

}  // namespace qtally

#endif  // QTALLY_BULLETINS_BULLETIN_LINES_H_
