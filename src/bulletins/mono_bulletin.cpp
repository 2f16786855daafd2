#include "bulletins/mono_bulletin.h"

#include <string>

#include "bulletins/bulletin_lines.h"
#include "records/file_replace.h"

namespace qtally {
namespace {

// Title, top border, column header, separator.
void appendHead(std::string& out) {
  appendLine(out, {kBoxMargin, kTitleBar});
  appendLine(out, {kBoxMargin, kBoxTop});
  appendLine(out, {kBoxMargin, kBoxBar, kHeaderIndent, kHeaderLabels, kBoxBar});
  appendLine(out, {kBoxMargin, kBoxSeparator});
}

// Bottom border, product line, two empty lines and the pause token.
void appendFoot(std::string& out) {
  appendLine(out, {kBoxMargin, kBoxBottom});
  appendLine(out, {kBoxMargin, kProductBar});
  appendLine(out, {});
  appendLine(out, {});
  appendLine(out, {kPauseToken});
}

}  // namespace

namespace mono_bulletin {

std::string rankedBytes(const DisplayRows& rows) {
  std::string out;
  appendHead(out);
  for (const DisplayRow& row : rows) {
    if (!isListedRow(row)) continue;
    const std::string name = shownName(row);
    appendLine(out,
               {kBoxMargin, kRowOpen, name, kNameCountGap, row.count.view(), rowClose(row.count)});
  }
  appendFoot(out);
  // Only the ranked form has an empty line after the pause token.
  appendLine(out, {});
  return out;
}

std::string noDownloadsBytes() {
  std::string out;
  appendHead(out);
  appendLine(out, {kBoxMargin, kBoxBlank});
  appendLine(out, {kBoxMargin, kRowOpen, kNoDownloadsText, kNoDownloadsClose});
  appendLine(out, {kBoxMargin, kBoxBlank});
  appendFoot(out);
  return out;
}

void writeRanked(FileTable& files, const std::string& path, const DisplayRows& rows) {
  replaceFile(files, path, rankedBytes(rows), Durability::kSynced);
}

void writeNoDownloads(FileTable& files, const std::string& path) {
  replaceFile(files, path, noDownloadsBytes(), Durability::kSynced);
}

}  // namespace mono_bulletin
}  // namespace qtally
