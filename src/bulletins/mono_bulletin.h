#ifndef QTALLY_BULLETINS_MONO_BULLETIN_H_
#define QTALLY_BULLETINS_MONO_BULLETIN_H_

#include <string>

#include "tally/display_rows.h"

namespace qtally {

class FileTable;

// The plain bulletin: a box drawn with code page 437 characters, no control
// sequences, every line ended by CR LF.
namespace mono_bulletin {

// The whole ranked bulletin: title, box header, one row per listed entry of
// `rows` in order (see isListedRow), bottom border, product line and the
// pause token followed by one empty line. 351 + 56 x listed rows bytes.
std::string rankedBytes(const DisplayRows& rows);

// The whole bulletin for a day without downloads, the "No Downloads Yet"
// box in place of the rows; ends with the pause token. Always 517 bytes.
std::string noDownloadsBytes();

// Writes the ranked bulletin at `path`, replacing the earlier one only once
// the new one is complete (see replaceFile).
void writeRanked(FileTable& files, const std::string& path, const DisplayRows& rows);
// Writes the no-downloads bulletin at `path` the same way.
void writeNoDownloads(FileTable& files, const std::string& path);

}  // namespace mono_bulletin

}  // namespace qtally

#endif  // QTALLY_BULLETINS_MONO_BULLETIN_H_
