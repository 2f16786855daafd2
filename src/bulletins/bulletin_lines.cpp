#include "bulletins/bulletin_lines.h"

#include "base/bytes.h"
#include "base/text.h"

namespace qtally {

// Every box line is 27 columns wide, the margin and both bars as well.
static_assert(kBoxMargin.size() == 27 && kTitleBar.size() == 27 && kProductBar.size() == 27);
static_assert(kBoxTop.size() == 27 && kBoxSeparator.size() == 27 && kBoxBottom.size() == 27 &&
              kBoxBlank.size() == 27);
static_assert(kBoxBar.size() + kHeaderIndent.size() + kHeaderLabels.size() + kBoxBar.size() == 27);
static_assert(kRowOpen.size() + decltype(DisplayRow::name)::width() + kNameCountGap.size() +
                  kCountColumns + kBoxBar.size() ==
              27);
static_assert(kRowClose.size() == kCountColumns - CountField::kWidth + kBoxBar.size());
static_assert(kRowOpen.size() + kNoDownloadsText.size() + kNoDownloadsClose.size() == 27);

bool isListedRow(const DisplayRow& row) {
  // Against the one-byte text " ", an 18-byte name is greater unless its first
  // byte is a control byte: a leading space makes " " a prefix of it, and a
  // prefix is the smaller text. An unset name (code 0 bytes) is left out.
  return textOrder(row.name.view(), " ") == Order::kGreater;
}

std::string shownName(const DisplayRow& row) {
  std::string name(row.name.view());
  for (char& byte : name) {
    if (isControl(static_cast<unsigned char>(byte))) byte = kShownControl;
  }
  return name;
}

std::string_view rowClose(const CountField& count) {
  const std::size_t width = count.view().size();
  const std::size_t spaces = width < kCountColumns ? kCountColumns - width : 0;
  return kRowClose.substr(kRowClose.size() - kBoxBar.size() - spaces);
}

void appendLine(std::string& out, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) out.append(piece);
  out.append(kLineEnd);
}

}  // namespace qtally
