// The phrase finder's contract at its edges: a phrase is found where it fits
// in the room it is given, to the byte, and not where one byte is missing,
// whichever of the finder's paths (the tables alone, the second word, the
// bytes past kReach) settles it.
#include "itemscan/phrase_finder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qtally {
namespace {

// Phrases of every length class: shorter than the tables, exactly as long,
// one longer, up to kReach, past it; two share a first byte.
constexpr std::string_view kPhrases[] = {
    "at ",                    // 3
    "Download",               // 8: the tables alone
    "Downloaded",             // 10: the second word
    "0123456789abcdef",       // 16: kReach exactly
    "Downloaded file: ",      // 17: past kReach
    "x",                      // 1
    "Connected at 14400 xy",  // 21
};

std::uint32_t bitOf(std::size_t i) { return std::uint32_t{1} << i; }

// The phrase at `at` of a buffer, followed by bytes that would extend it
// (so that only the room can stop a match) and kReach more.
struct Placed {
  std::string buffer;
  std::size_t at;
};

Placed place(std::string_view phrase, std::size_t at) {
  Placed p{std::string(at, '-'), at};
  p.buffer += phrase;
  // The bytes after the phrase are the phrase again: a match that read
  // past the room would see a plausible continuation.
  for (int k = 0; k < 3; ++k) p.buffer += phrase;
  p.buffer += std::string(PhraseFinder::kReach, '\0');
  return p;
}

TEST(PhraseFinderTest, MatchAtFindsAPhraseInExactlyItsRoomAndNotInOneByteLess) {
  const PhraseFinder finder(kPhrases);
  for (std::size_t i = 0; i < std::size(kPhrases); ++i) {
    const std::string_view phrase = kPhrases[i];
    for (const std::size_t at : {std::size_t{0}, std::size_t{5}}) {
      SCOPED_TRACE(std::string(phrase) + " at " + std::to_string(at));
      const Placed p = place(phrase, at);
      const std::size_t fits = at + phrase.size();
      EXPECT_NE(finder.matchAt(p.buffer.data(), at, fits, finder.all()) & bitOf(i), 0u);
      EXPECT_NE(finder.matchAt(p.buffer.data(), at, fits + 1, finder.all()) & bitOf(i), 0u);
      if (phrase.size() > 1) {
        EXPECT_EQ(finder.matchAt(p.buffer.data(), at, fits - 1, finder.all()) & bitOf(i), 0u);
      }
      // Not wanted: never told.
      EXPECT_EQ(finder.matchAt(p.buffer.data(), at, fits, finder.all() & ~bitOf(i)) & bitOf(i), 0u);
    }
  }
}

TEST(PhraseFinderTest, MatchAtTellsEveryPhraseThatBeginsThere) {
  const PhraseFinder finder(kPhrases);
  const Placed p = place("Downloaded file: ", 0);
  EXPECT_EQ(finder.matchAt(p.buffer.data(), 0, 17, finder.all()), bitOf(1) | bitOf(2) | bitOf(4));
  EXPECT_EQ(finder.matchAt(p.buffer.data(), 0, 16, finder.all()), bitOf(1) | bitOf(2));
  EXPECT_EQ(finder.matchAt(p.buffer.data(), 0, 9, finder.all()), bitOf(1));
  // One byte wrong in each part that a different path compares.
  for (const std::size_t wrong :
       {std::size_t{0}, std::size_t{7}, std::size_t{9}, std::size_t{16}}) {
    SCOPED_TRACE("byte " + std::to_string(wrong) + " changed");
    Placed changed = p;
    changed.buffer[wrong] = '?';
    const std::uint32_t m = finder.matchAt(changed.buffer.data(), 0, 17, finder.all());
    EXPECT_EQ(m & bitOf(4), 0u);
    EXPECT_EQ((m & bitOf(1)) != 0, wrong > 7);
    EXPECT_EQ((m & bitOf(2)) != 0, wrong > 9);
  }
}

TEST(PhraseFinderTest, WithinKeepsThePhrasesThatFitBetweenFromAndTo) {
  const PhraseFinder finder(kPhrases);
  const std::uint32_t all = finder.all();
  for (std::size_t i = 0; i < std::size(kPhrases); ++i) {
    const std::size_t size = kPhrases[i].size();
    SCOPED_TRACE(std::string(kPhrases[i]));
    const std::size_t at = 100;
    EXPECT_NE(finder.within(all, at, at, at + size) & bitOf(i), 0u);
    EXPECT_NE(finder.within(all, at, 0, at + size + 1) & bitOf(i), 0u);
    if (size > 1) {
      EXPECT_EQ(finder.within(all, at, at, at + size - 1) & bitOf(i), 0u);
    }
    // Only the phrases asked about are told.
    EXPECT_EQ(finder.within(bitOf(i), at, at, at + 1000), bitOf(i));
  }
  // A place before `from`, or at or past `to`, holds none.
  EXPECT_EQ(finder.within(all, 99, 100, 1000), 0u);
  EXPECT_EQ(finder.within(all, 1000, 100, 1000), 0u);
  EXPECT_EQ(finder.within(all, 1001, 100, 1000), 0u);
  // A room longer than every phrase keeps all of them.
  EXPECT_EQ(finder.within(all, 0, 0, 4096), all);
}

TEST(PhraseFinderTest, FindInFindsAPhraseThatEndsTheTextAndNotOneCutShort) {
  const PhraseFinder finder(kPhrases);
  for (std::size_t i = 0; i < std::size(kPhrases); ++i) {
    const std::string_view phrase = kPhrases[i];
    SCOPED_TRACE(std::string(phrase));
    const std::string text = "some text before " + std::string(phrase);
    EXPECT_NE(finder.findIn(text) & bitOf(i), 0u);
    EXPECT_NE(finder.findIn(phrase) & bitOf(i), 0u);
    if (phrase.size() > 1) {
      EXPECT_EQ(finder.findIn(std::string_view(text).substr(0, text.size() - 1)) & bitOf(i), 0u);
    }
  }
  EXPECT_EQ(finder.findIn(""), 0u);
  EXPECT_EQ(finder.findIn("nothing of the sort"), 0u);
}

}  // namespace
}  // namespace qtally
