#include "records/report_text.h"

namespace qtally {

std::string visibleBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) {
      text += "\\x";
      text += kHex[b >> 4];
      text += kHex[b & 15];
    } else {
      text += c;
    }
  }
  return text;
}

std::string quotedVisible(std::string_view text) {
  // Appended in turn: GCC 12 at -O3 sees an overlap in "'" + text + "'".
  std::string shown = "'";
  shown += visibleBytes(text);
  shown += '\'';
  return shown;
}

std::string countOf(std::uint64_t n, std::string_view noun) {
  std::string text = withThousands(n);
  text += ' ';
  text += noun;
  if (n != 1) text += 's';
  return text;
}

}  // namespace qtally
