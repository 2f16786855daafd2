/*
 * Builds the fixed-width date text by appending month, day and year in turn; std::to_chars ignores
 * the locale, so the digits come out the same everywhere.
 */
#include "base/civil_date.h"

#include <array>
#include <charconv>
#include <cstddef>

namespace qtally {
namespace {

// `value` in decimal, with leading zeros up to `width` digits.
void appendPadded(std::string& out, int value, std::size_t width) {
  std::array<char, 16> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  const auto length = static_cast<std::size_t>(result.ptr - buffer.data());
  // Padding only adds: 5 at width 2 becomes "05", while a longer value is kept whole.
  if (length < width) out.append(width - length, '0');
  out.append(buffer.data(), length);
}

}  // namespace

std::string dateText(CivilDate date) {
  std::string out;
  out.reserve(10);
  appendPadded(out, date.month, 2);
  out += '-';
  appendPadded(out, date.day, 2);
  out += '-';
  appendPadded(out, date.year, 4);
  return out;
}

}  // namespace qtally
