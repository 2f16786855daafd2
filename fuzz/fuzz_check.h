#ifndef QTALLY_FUZZ_FUZZ_CHECK_H_
#define QTALLY_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "itemscan/byte_marker.h"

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

// The body of the byte marker that a fuzz run puts to work: the one that
// QTALLY_MARKER_BODY names (portable, sse2, avx2, avx512), else the fastest
// this machine runs. Called once, from LLVMFuzzerInitialize.
inline void useMarkerBodyOfEnvironment() {
  const char* name = std::getenv("QTALLY_MARKER_BODY");
  if (name == nullptr || *name == '\0') return;
  const std::optional<MarkerBody> body = markerBodyNamed(name);
  if (!body || !canRun(*body)) {
    std::fprintf(stderr, "QTALLY_MARKER_BODY=%s: no such marker body on this machine\n", name);
    std::exit(2);
  }
  useMarkerBody(*body);
}

}  // namespace qtally::fuzz

// (Each fuzz target is one source file, which includes this header.)
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qtally::fuzz::useMarkerBodyOfEnvironment();
  return 0;
}

#endif  // QTALLY_FUZZ_FUZZ_CHECK_H_
