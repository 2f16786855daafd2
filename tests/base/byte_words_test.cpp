// The word loads under the scan's byte tests: the first byte in the lowest
// eight bits on every machine, from any address.

#include "base/byte_words.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qtally {
namespace {

TEST(ByteWordsTest, TheFirstByteLoadsIntoTheLowestBitsFromAnyAddress) {
  const unsigned char bytes[] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF};
  EXPECT_EQ(byte_words::load(bytes + 1), 0x0807060504030201ull);
  EXPECT_EQ(byte_words::load(bytes + 2), 0xFF08070605040302ull);
  EXPECT_EQ(byte_words::load(bytes), 0x07060504030201EEull);
}

TEST(ByteWordsTest, ReversedTurnsTheByteOrderAround) {
  static_assert(byte_words::reversed(0x0102030405060708ull) == 0x0807060504030201ull);
  static_assert(byte_words::reversed(0x80000000000000FFull) == 0xFF00000000000080ull);
  static_assert(byte_words::reversed(byte_words::reversed(0x1234567890ABCDEFull)) ==
                0x1234567890ABCDEFull);
  EXPECT_EQ(byte_words::reversed(0), 0u);
}

}  // namespace
}  // namespace qtally
