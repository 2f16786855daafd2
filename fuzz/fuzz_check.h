#ifndef QTALLY_FUZZ_FUZZ_CHECK_H_
#define QTALLY_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qtally::fuzz {

// Ends the program, so that libFuzzer keeps the input, when a property that
// must hold for every input does not.
[[noreturn]] inline void violated(const char* property) {
  std::fprintf(stderr, "property violated: %s\n", property);
  std::abort();
}

inline void check(bool holds, const char* property) {
  if (!holds) violated(property);
}

// True when `text` holds a byte of code 0 or 26, neither of which a reader
// may hand out.
inline bool holdsNulOrCtrlZ(std::string_view text) {
  return text.find('\0') != std::string_view::npos || text.find('\x1a') != std::string_view::npos;
}

}  // namespace qtally::fuzz

#endif  // QTALLY_FUZZ_FUZZ_CHECK_H_
