#ifndef QTALLY_TALLY_DISPLAY_ROWS_H_
#define QTALLY_TALLY_DISPLAY_ROWS_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"

namespace qtally {

// The count of a ranked row as the bulletins print it: the count's text
// whole, filled with spaces to kWidth bytes when it is shorter ("3  ",
// "100", "1000"). Until first assigned it holds kWidth bytes of code 0.
// Intentionally copyable.
class CountField {
 public:
  static constexpr std::size_t kWidth = 3;

  CountField() = default;
  explicit CountField(std::string_view text) { assign(text); }

  // (Filled first and copied into: GCC 12 at -O3 warns falsely of an
  // overlap in string assign here.)
  void assign(std::string_view text) {
    text_.assign(std::max(text.size(), kWidth), ' ');
    std::copy(text.begin(), text.end(), text_.begin());
  }
  // kWidth bytes, or the whole of a longer count.
  std::string_view view() const { return text_; }

  friend bool operator==(const CountField&, const CountField&) = default;

 private:
  std::string text_ = std::string(kWidth, '\0');
};

// One ranked row as the bulletins print it: the 18-byte name field (the
// 12-byte ranked name and six spaces) and the count field.
struct DisplayRow {
  FixedText<18> name;
  CountField count;
};

// The ranked rows in rank order, largest count first; size() is the row count.
using DisplayRows = std::vector<DisplayRow>;

}  // namespace qtally

#endif  // QTALLY_TALLY_DISPLAY_ROWS_H_
