#ifndef QTALLY_TESTS_SUPPORT_RANDOM_CALLERS_LOG_H_
#define QTALLY_TESTS_SUPPORT_RANDOM_CALLERS_LOG_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/random.h"

namespace qtally {

// The day whose calls a random log dates today (and others before and after).
inline constexpr std::string_view kRandomLogToday = "12/23/26";

struct LogShape {
  std::size_t bytes = 0;
  // How often the odd things come (one line in so many); 0: never.
  std::size_t quoteEvery = 40;
  std::size_t nulEvery = 60;
  std::size_t lfEvery = 50;
  std::size_t longEvery = 0;  // lines longer than most buffers
  bool tooLongLine = false;   // one line over 32767 bytes, somewhere
};

// A made-up callers log of at least `shape.bytes` bytes, the same for a seed
// everywhere: connection and download lines in many forms, with the bytes
// that change how items are read (quotes, NULs, lone LFs and CRs) and an
// odd last line (spaces, a Ctrl-Z, no line end).
std::string randomLog(std::uint64_t seed, const LogShape& shape);

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_RANDOM_CALLERS_LOG_H_
