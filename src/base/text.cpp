#include "base/text.h"

#include "base/bytes.h"

namespace qtally {
Order textOrder(std::string_view a, std::string_view b) {
  // char_traits<char> compares as unsigned char, so byte 0 sorts below a space
  // and bytes above 127 above every ASCII byte, whatever the sign of char.
  const int c = a.compare(b);
  if (c < 0) return Order::kLess;
  if (c > 0) return Order::kGreater;
  return Order::kEqual;
}

std::string_view trimLeft(std::string_view text) {
  std::size_t from = 0;
  while (from < text.size() && static_cast<unsigned char>(text[from]) == kSpace) {
    ++from;
  }
  return text.substr(from);
}

std::string_view trimRight(std::string_view text) {
  std::size_t to = text.size();
  while (to > 0 && static_cast<unsigned char>(text[to - 1]) == kSpace) --to;
  return text.substr(0, to);
}

}  // namespace qtally
