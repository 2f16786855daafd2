#include "base/text.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/failure.h"

namespace qtally {
namespace {

constexpr char kWhat[] = "text operation";

void requireCount(const char* operation, long count) {
  if (count < 0) {
    fail(kWhat, std::string(operation) + ": negative count " + std::to_string(count));
  }
}

}  // namespace

Order textOrder(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char, so byte 0 sorts below a space
  // and bytes above 127 above every ASCII byte, whatever the sign of char.
  const int c = a.compare(b);
  if (c < 0) return Order::kLess;
  if (c > 0) return Order::kGreater;
  return Order::kEqual;
}

std::size_t findText(std::string_view text, std::string_view pattern) {
  // An empty text holds nothing, not even the empty pattern.
  if (text.empty()) return 0;
  const std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string leftText(std::string_view text, long count) {
  requireCount("leftText", count);
  const auto n = std::min(text.size(), static_cast<std::size_t>(count));
  return std::string(text.substr(0, n));
}

std::string rightText(std::string_view text, long count) {
  requireCount("rightText", count);
  const auto n = std::min(text.size(), static_cast<std::size_t>(count));
  return std::string(text.substr(text.size() - n));
}

std::string midText(std::string_view text, long start, long count) {
  if (start < 1) {
    fail(kWhat, "midText: start " + std::to_string(start) + " below 1");
  }
  requireCount("midText", count);
  const auto from = static_cast<std::size_t>(start - 1);
  if (from >= text.size()) return {};
  return std::string(text.substr(from, static_cast<std::size_t>(count)));
}

std::string trimLeft(std::string_view text) {
  std::size_t from = 0;
  while (from < text.size() && static_cast<unsigned char>(text[from]) == kSpace) {
    ++from;
  }
  return std::string(text.substr(from));
}

std::string trimRight(std::string_view text) {
  std::size_t to = text.size();
  while (to > 0 && static_cast<unsigned char>(text[to - 1]) == kSpace) --to;
  return std::string(text.substr(0, to));
}

std::string joinText(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > kMaxTextLength) {
    fail(kWhat, "joinText: result of " + std::to_string(a.size() + b.size()) +
                    " bytes is longer than " + std::to_string(kMaxTextLength));
  }
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

std::string byteText(int code) {
  if (code < 0 || code > 255) {
    fail(kWhat, "byteText: code " + std::to_string(code) + " outside 0 to 255");
  }
  return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

}  // namespace qtally
