#ifndef QTALLY_TALLY_DISPLAY_ROWS_H_
#define QTALLY_TALLY_DISPLAY_ROWS_H_

#include <vector>

#include "base/fixed_text.h"

namespace qtally {

// One ranked row as the bulletins print it: the 18-byte name field (the
// 12-byte ranked name and six spaces) and the 3-byte count field.
struct DisplayRow {
  FixedText<18> name;
  FixedText<3> count;
};

// The ranked rows in rank order, largest count first; size() is the row count.
using DisplayRows = std::vector<DisplayRow>;

}  // namespace qtally

#endif  // QTALLY_TALLY_DISPLAY_ROWS_H_
