#ifndef QTALLY_BASE_BYTE_WORDS_H_
#define QTALLY_BASE_BYTE_WORDS_H_

#include <bit>
#include <cstdint>
#include <cstring>

namespace qtally {

// Eight bytes at a time in a 64-bit word, each in its own eight bits with no
// carry from one into the next: the tests of a few bytes against a few
// values that the scan makes on every byte of a log.
namespace byte_words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kLow7 = kOnes * 0x7F;
inline constexpr std::uint64_t kHigh = kOnes * 0x80;

// `byte` in every byte of a word.
constexpr std::uint64_t spread(unsigned char byte) { return kOnes * byte; }

// The bytes of v in the other order. GCC and Clang make one instruction of
// it where the machine has one (s390x loads reversed with lrvg).
constexpr std::uint64_t reversed(std::uint64_t v) {
  v = (v & 0x00FF00FF00FF00FFull) << 8 | (v >> 8 & 0x00FF00FF00FF00FFull);
  v = (v & 0x0000FFFF0000FFFFull) << 16 | (v >> 16 & 0x0000FFFF0000FFFFull);
  return v << 32 | v >> 32;
}

// The eight bytes from p, the first in the lowest eight bits, on any
// machine. (memcpy: p need not be aligned.) A big-endian machine loads the
// word and reverses it; one of another order takes the bytes one by one.
inline std::uint64_t load(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    word = reversed(word);
  } else if constexpr (std::endian::native != std::endian::little) {
    word = 0;
    for (int k = 7; k >= 0; --k) word = word << 8 | p[k];
  }
  return word;
}

// The high bit of each byte of v that is 0, and no other bit.
constexpr std::uint64_t zeroBytes(std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v) & kHigh; }

// Bit k set for each byte k of `high` whose high bit is set. REQUIRES: no
// other bit set.
constexpr std::uint64_t gatherHighBits(std::uint64_t high) {
  return (high * 0x0002040810204081ull) >> 56;
}

}  // namespace byte_words
}  // namespace qtally

#endif  // QTALLY_BASE_BYTE_WORDS_H_
