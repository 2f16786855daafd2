// The byte marker's bodies against its plain, byte-by-byte form.

#include "itemscan/byte_marker.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "itemscan/mark_bits.h"
#include "support/marker_body_names.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

class ByteMarkerBodyTest : public testing::TestWithParam<MarkerBody> {};

TEST_P(ByteMarkerBodyTest, TheMarksAreTheOnesMadeByteByByte) {
  // The body's marks against the plain ones, over random bytes rich in the
  // bytes that are marked.
  const std::vector<std::vector<Anchor>> anchorSets = {
      {},
      // One head byte and one value at each offset: the plain compares.
      {{"a", 6, '0', '0', 2, ' ', ' '}},
      {{"a", 6, '0', '0', 2, ' ', ' '}, {"D", 15, ':', ':', 14, 'e', 'e'}},
      // Longer heads, ranges, no further place: the general test.
      {{"at ", 6, '0', '0'}, {"Dow", 15, ':', ':'}, {"a", 0}, {"x", 3, 'a', 'c', 1, 'a', 'b'}},
      {{"a", 6, '0', '0', 2, ' ', ' '}, {"x", 3, 'a', 'c'}},
      // Bytes above 127 in the head and the ranges; two anchors of one
      // first byte.
      {{"\xe9", 1, 0x80, 0xFF}, {"a0", 3, 'a', 'c'}, {"a", 2, ' ', ' ', 1, '0', '0'}},
  };
  std::mt19937_64 random(5);
  // (With bytes that share the low half of a marked byte, above 127 too.)
  const std::string_view alphabet =
      "at 0Dow:\r\n,\"\0\x1a a0xbce\t\xe9\x80\xa2\x8a\xac\x8d\x12\x0c-=\xff\x7f"sv;
  constexpr std::size_t kWords = 64;
  std::vector<char> bytes(1 + kWords * kBytesPerMarkWord + ByteMarker::kMaxOffset);
  const auto marks = [](std::vector<std::uint64_t>& m) {
    return Marks{m.data(), m.data() + kWords, m.data() + 2 * kWords};
  };
  const auto list = [](std::vector<std::uint32_t>& words) {
    return EventWordList{words.data(), 7};
  };
  for (std::size_t count = 0; count < anchorSets.size(); ++count) {
    const ByteMarker marker(anchorSets[count]);
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE("anchor set " + std::to_string(count) + ", round " + std::to_string(round));
      for (char& b : bytes) b = alphabet[random() % alphabet.size()];
      std::vector<std::uint64_t> made(3 * kWords), plain(3 * kWords);
      std::vector<std::uint32_t> madeList(kWords + 1), plainList(kWords + 1);
      const char* data = bytes.data() + 1;
      const std::size_t listed =
          marker.markWith(GetParam(), data, kWords, marks(made), list(madeList));
      const std::size_t plainListed =
          marker.markByteByByte(data, kWords, marks(plain), list(plainList));
      ASSERT_EQ(made, plain);
      // The words with events, numbered from 7.
      std::vector<std::uint32_t> expected;
      for (std::uint32_t w = 0; w < kWords; ++w) {
        if (plain[2 * kWords + w] != 0) expected.push_back(7 + w);
      }
      madeList.resize(listed);
      plainList.resize(plainListed);
      ASSERT_EQ(madeList, expected);
      ASSERT_EQ(plainList, expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBodyTheMachineRuns, ByteMarkerBodyTest,
                         testing::ValuesIn(runnableMarkerBodies()),
                         [](const testing::TestParamInfo<MarkerBody>& info) {
                           return std::string(markerBodyName(info.param));
                         });

TEST(ByteMarkerTest, MarkUsesTheFastestBodyTheMachineRunsUnlessToldOtherwise) {
  const MarkerBody chosen = markerBody();
  ASSERT_TRUE(canRun(chosen));
  // The bodies are listed slowest first.
  for (const MarkerBody body : kMarkerBodies) {
    if (body > chosen) {
      EXPECT_FALSE(canRun(body)) << markerBodyName(body);
    }
  }
  useMarkerBody(MarkerBody::kPortable);
  EXPECT_EQ(markerBody(), MarkerBody::kPortable);
  useMarkerBody(chosen);
  EXPECT_EQ(markerBody(), chosen);
}

}  // namespace
}  // namespace qtally
