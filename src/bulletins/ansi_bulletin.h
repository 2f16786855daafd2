#ifndef QTALLY_BULLETINS_ANSI_BULLETIN_H_
#define QTALLY_BULLETINS_ANSI_BULLETIN_H_

#include <string>

#include "tally/display_rows.h"

namespace qtally {

class FileTable;

// The colour bulletin: the mono bulletin's box with ANSI control sequences
// that clear the screen, place the first rows and colour title, frame, header,
// names and counts. Every line is ended by CR LF.
namespace ansi_bulletin {

// The whole ranked bulletin: title, box header, one row per listed entry of
// `rows` in order (see isListedRow), bottom border, product line, two
// spacer lines and the attribute reset with the pause token as the last
// line. 498 + 98 x listed rows bytes.
std::string rankedBytes(const DisplayRows& rows);

// The whole bulletin for a day without downloads, the "No Downloads Yet"
// box at rows 5 to 7 in place of the rows. Always 740 bytes.
std::string noDownloadsBytes();

// Writes the ranked bulletin at `path`, replacing the earlier one only once
// the new one is complete (see replaceFile).
void writeRanked(FileTable& files, const std::string& path, const DisplayRows& rows);
// Writes the no-downloads bulletin at `path` the same way.
void writeNoDownloads(FileTable& files, const std::string& path);

}  // namespace ansi_bulletin

}  // namespace qtally

#endif  // QTALLY_BULLETINS_ANSI_BULLETIN_H_
