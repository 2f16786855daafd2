/*
 * Compares two byte strings for a gtest check and, when they differ, builds a failure text in
 * which control and non-ASCII bytes can be read. The difference is searched for in the raw bytes
 * and only the excerpts are escaped, so offset, line and column count bytes, not escaped
 * characters. Equal inputs return before any of that work.
 */
#include "support/bytes_diff.h"

#include <algorithm>
#include <cstddef>

namespace qtally {
namespace {

// Bytes of context shown on each side of the first difference.
constexpr std::size_t kContext = 24;

void appendVisible(std::string& out, unsigned char c) {
  constexpr char kHex[] = "0123456789ABCDEF";
  switch (c) {
    case '\\':
      out += "\\\\";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (c >= 0x20 && c <= 0x7E) {
    out += static_cast<char>(c);
    return;
  }
  // The unsigned parameter keeps both indexes within 0 to 15: byte 0xE9 takes kHex[14] and
  // kHex[9], giving "E9".
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

}  // namespace

std::string literalBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) appendVisible(out, static_cast<unsigned char>(c));
  return out;
}

::testing::AssertionResult sameBytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();

  // Stopping at the shorter length keeps std::mismatch inside both views. When one side is a
  // prefix of the other, `at` becomes that length.
  const std::size_t common = std::min(expected.size(), actual.size());
  const std::size_t at = static_cast<std::size_t>(
      std::mismatch(expected.begin(), expected.begin() + common, actual.begin()).first -
      expected.begin());

  const std::string_view before = expected.substr(0, at);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  // Counted from 1: with the last newline at offset 4 and `at` 10, the column is 10 - 5 + 1 = 6.
  const std::size_t column = at - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;

  // Both sides agree up to `at`, so one caret fits under both excerpts.
  const std::size_t from = at > kContext ? at - kContext : 0;
  const std::string shared = literalBytes(expected.substr(from, at - from));
  const std::string prefix = from > 0 ? "..." : "";
  const auto excerpt = [&](std::string_view bytes) {
    std::string text = prefix + shared;
    // `at` never exceeds either size, so substr cannot throw; a side that ends there adds just
    // "<end>".
    text += literalBytes(bytes.substr(at, kContext));
    if (bytes.size() > at + kContext) text += "...";
    if (bytes.size() <= at + kContext) text += "<end>";
    return text;
  };

  return ::testing::AssertionFailure()
         << "bytes differ at offset " << at << " (line " << line << ", column " << column
         << "); expected " << expected.size() << " bytes, actual " << actual.size() << "\n"
         << "  expected: " << excerpt(expected) << "\n"
         << "  actual:   " << excerpt(actual) << "\n"
         << "            " << std::string(prefix.size() + shared.size(), ' ') << "^";
}

}  // namespace qtally
