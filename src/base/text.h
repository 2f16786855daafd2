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

// 1-based position of the first occurrence of `pattern` in `text`, or 0.
// An empty text gives 0 for every pattern; an empty pattern in a non-empty
// text gives 1.
std::size_t findText(std::string_view text, std::string_view pattern);

// The first `count` bytes of `text` (all of it when shorter). A negative count
// is a failure of the run.
std::string leftText(std::string_view text, long count);
// The last `count` bytes of `text`. A negative count is a failure.
std::string rightText(std::string_view text, long count);
// Up to `count` bytes from the 1-based position `start`; empty when `start`
// lies past the end. A start below 1 or a negative count is a failure.
std::string midText(std::string_view text, long start, long count);

// Without leading, or trailing, spaces (byte 32 only; tabs stay).
std::string trimLeft(std::string_view text);
std::string trimRight(std::string_view text);

// `a` followed by `b`; a result longer than kMaxTextLength is a failure.
std::string joinText(std::string_view a, std::string_view b);

// The text of the single byte `code`; a code above 255 is a failure.
std::string byteText(int code);

}  // namespace qtally

#endif  // QTALLY_BASE_TEXT_H_
