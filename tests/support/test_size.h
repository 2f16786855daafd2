// How much of the randomised and large-data tests to run. The CI legs that
// run the tests under a sanitizer or an emulator, several times slower than
// a plain build, set QTALLY_TEST_SIZE=small: those tests then take fewer
// seeds, buffer sizes and thread counts. Every kind of case still runs in
// them; a plain build runs every seed, size and thread count.
#pragma once

#include <cstdlib>
#include <span>
#include <string_view>

namespace qtally {

inline bool smallTestSize() {
  const char* size = std::getenv("QTALLY_TEST_SIZE");
  return size != nullptr && std::string_view(size) == "small";
}

// The whole list of values, or for a small run the shorter one (some of
// its values, the first and last among them).
template <typename T, std::size_t N, std::size_t M>
std::span<const T> fullOrSmall(const T (&all)[N], const T (&small)[M]) {
  return smallTestSize() ? std::span<const T>(small) : std::span<const T>(all);
}

}  // namespace qtally
