#ifndef QTALLY_BASE_TEXT_H_
#define QTALLY_BASE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qtally {

// A text is a std::string of 0 to kMaxTextLength bytes, any byte value allowed.
inline constexpr std::size_t kMaxTextLength = 32767;

enum class Order { kLess, kEqual, kGreater };

// Bytewise comparison as unsigned values; a prefix is smaller than the longer
// text.
Order textOrder(std::string_view a, std::string_view b);

// `text` without its leading, or trailing, spaces (byte 32 only; tabs
// stay): a view into `text`.
std::string_view trimLeft(std::string_view text);
std::string_view trimRight(std::string_view text);

}  // namespace qtally

#endif  // QTALLY_BASE_TEXT_H_
