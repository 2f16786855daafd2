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
  // Plain text, lines ended by CR LF, with the phrases the anchors stand
  // for: where it is drawn from, with a byte of the alphabet now and then,
  // words without an irregular byte or one above 127 meet words with one,
  // before and after them, and words where only the bytes an anchor looks
  // at past the word hold one.
  const std::string_view texts[] = {
      "at ", "0", "Dow", ":", "e", ",", " ", "abc", "\r\n", "at 9600", "Downloaded file:"};
  const auto fill = [&](std::vector<char>& bytes, bool plainText) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (!plainText || random() % 64 == 0) {
        bytes[i++] = alphabet[random() % alphabet.size()];
        continue;
      }
      const std::string_view text = texts[random() % std::size(texts)];
      for (std::size_t k = 0; k < text.size() && i < bytes.size(); ++k) bytes[i++] = text[k];
    }
  };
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
    for (int round = 0; round < 40; ++round) {
      const bool plainText = round >= 20;
      SCOPED_TRACE("anchor set " + std::to_string(count) + ", round " + std::to_string(round) +
                   (plainText ? ", mostly plain text" : ", the alphabet"));
      fill(bytes, plainText);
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

TEST_P(ByteMarkerBodyTest, BytesAboutTheEdgeOfAWordAreMarkedAsByteByByte) {
  // Bytes that a body tests together with their neighbours, put at every
  // place about the edge between two words of plain text.
  struct Case {
    const char* why;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"a line end", "\r\n"},
      {"an LF after another byte", "x\n"},
      {"a CR after a byte above 127", "\xff\r\n"},
      {"an LF after a byte above 127 that differs from a CR in its high bits alone", "\x8d\n"},
      {"an LF after a byte above 127 whose low bits are near a CR's", "\x8c\n"},
      {"a quote", "\""},
      {"an anchor's bytes with bytes above 127 between them",
       "a\xe9 \xe9\xe9\xe9"
       "0"},
      {"a connection marker", "at 9600"},
      {"the download phrase", "Downloaded file:"},
  };
  const std::vector<std::vector<Anchor>> anchorSets = {
      {{"a", 6, '0', '0', 2, ' ', ' '}, {"D", 15, ':', ':', 14, 'e', 'e'}},
      {{"at ", 6, '0', '0'}, {"Dow", 15, ':', ':'}},
  };
  constexpr std::size_t kWords = 4;
  for (const std::vector<Anchor>& anchors : anchorSets) {
    const ByteMarker marker(anchors);
    for (const Case& c : cases) {
      for (std::size_t at = kBytesPerMarkWord - 16; at < kBytesPerMarkWord + 16; ++at) {
        SCOPED_TRACE(std::string(c.why) + " at " + std::to_string(at) + ", " +
                     std::to_string(anchors.size()) + " anchors from \"" +
                     std::string(anchors[0].head) + "\"");
        std::string bytes;
        while (bytes.size() < 1 + kWords * kBytesPerMarkWord + ByteMarker::kMaxOffset) {
          bytes += "plain text, ";
        }
        bytes.replace(1 + at, c.bytes.size(), c.bytes);
        std::vector<std::uint64_t> made(3 * kWords), plain(3 * kWords);
        std::vector<std::uint32_t> madeList(kWords + 1), plainList(kWords + 1);
        const char* data = bytes.data() + 1;
        const std::size_t listed =
            marker.markWith(GetParam(), data, kWords,
                            Marks{made.data(), made.data() + kWords, made.data() + 2 * kWords},
                            EventWordList{madeList.data(), 0});
        const std::size_t plainListed = marker.markByteByByte(
            data, kWords, Marks{plain.data(), plain.data() + kWords, plain.data() + 2 * kWords},
            EventWordList{plainList.data(), 0});
        ASSERT_EQ(made, plain);
        madeList.resize(listed);
        plainList.resize(plainListed);
        ASSERT_EQ(madeList, plainList);
      }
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
