// The byte marker's bodies against its plain, byte-by-byte form.

#include "itemscan/byte_marker.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "itemscan/mark_bits.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

TEST(ByteMarkerTest, TheMarksAreTheOnesMadeByteByByte) {
  // The vector marks against the plain ones, over random bytes rich in the
  // bytes that are marked.
  const std::vector<std::vector<Anchor>> anchorSets = {
      {},
      // One head byte and one value at each offset: the plain compares.
      {{"a", 6, '0', '0', 2, ' ', ' '}},
      {{"a", 6, '0', '0', 2, ' ', ' '}, {"D", 15, ':', ':', 14, 'e', 'e'}},
      // Longer heads, ranges, no further place: the general test.
      {{"at ", 6, '0', '0'}, {"Dow", 15, ':', ':'}, {"a", 0}, {"x", 3, 'a', 'c', 1, 'a', 'b'}},
      {{"a", 6, '0', '0', 2, ' ', ' '}, {"x", 3, 'a', 'c'}},
  };
  std::mt19937_64 random(5);
  // (With bytes that share the low half of a marked byte, above 127 too.)
  const std::string_view alphabet =
      "at 0Dow:\r\n,\"\0\x1a a0xbce\t\xe9\x80\xa2\x8a\xac\x8d\x12\x0c-="sv;
  constexpr std::size_t kWords = 64;
  std::vector<char> bytes(1 + kWords * kBytesPerMarkWord + ByteMarker::kMaxOffset + 32);
  for (std::size_t count = 0; count < anchorSets.size(); ++count) {
    const ByteMarker marker(anchorSets[count]);
    for (int round = 0; round < 20; ++round) {
      for (char& b : bytes) b = alphabet[random() % alphabet.size()];
      std::vector<std::uint64_t> fast(3 * kWords), plain(3 * kWords);
      std::vector<std::uint32_t> fastList(kWords + 1), plainList(kWords + 1);
      const auto marks = [](std::vector<std::uint64_t>& m) {
        return Marks{m.data(), m.data() + kWords, m.data() + 2 * kWords};
      };
      const auto list = [](std::vector<std::uint32_t>& words) {
        return EventWordList{words.data(), 7};
      };
      const char* data = bytes.data() + 1;
      const std::size_t fastListed = marker.mark(data, kWords, marks(fast), list(fastList));
      const std::size_t plainListed =
          marker.markPortably(data, kWords, marks(plain), list(plainList));
      ASSERT_EQ(fast, plain) << "anchor set " << count << ", round " << round;
      std::vector<std::uint64_t> narrow(3 * kWords);
      std::vector<std::uint32_t> narrowList(kWords + 1);
      const std::size_t narrowListed =
          marker.markNarrowly(data, kWords, marks(narrow), list(narrowList));
      ASSERT_EQ(narrow, plain) << "16 bytes at a time, anchor set " << count << ", round " << round;
      narrowList.resize(narrowListed);
      // The words with events, numbered from 7.
      std::vector<std::uint32_t> expected;
      for (std::uint32_t w = 0; w < kWords; ++w) {
        if (plain[2 * kWords + w] != 0) expected.push_back(7 + w);
      }
      fastList.resize(fastListed);
      plainList.resize(plainListed);
      ASSERT_EQ(fastList, expected) << "anchor set " << count << ", round " << round;
      ASSERT_EQ(plainList, expected) << "anchor set " << count << ", round " << round;
      ASSERT_EQ(narrowList, expected) << "anchor set " << count << ", round " << round;
    }
  }
}

}  // namespace
}  // namespace qtally
