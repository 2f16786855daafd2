/*
 * Tests how a file name is cut out of a log item. The extractor looks at a fixed window of slots
 * and probes the bytes after each colon, counting dots and spaces until the count meets a limit
 * that depends on the offset; the bytes kept so far are then the name. Tables pin single rules and
 * the window's edge, a slow model written slot by slot checks random items, and a last table asks
 * why an item gave no name. An absent name and an empty one are different results.
 */
#include "scan/file_name_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/random.h"

namespace qtally {
namespace {

using namespace std::string_view_literals;

// Not the same as ""sv in the tables: this means that no probe finished, while an empty name means
// that one finished with nothing but spaces kept.
constexpr std::optional<std::string_view> kNoName = std::nullopt;

struct ExtractCase {
  std::string_view item;
  std::optional<std::string_view> expected;
  const char* why;
};

// The colon of "Downloaded file:" lies in slot 16; offsets below count from it.
constexpr ExtractCase kExtractCases[] = {
    {"Downloaded file: FOO.ZIP (Z)"sv, "FOO.ZIP"sv,
     "dot at offset 5 counts 1, the space at offset 9 counts 2: finish"},
    {"Downloaded file: LONGNAME.ZIP (Zmodem)"sv, "LONGNAME.ZIP"sv,
     "an 8+3 name ends at offset 14, which is tested and not kept"},
    {"Downloaded file: FOO.ZIP"sv, "FOO.ZIP"sv, "the end of the item ends the name like a space"},
    {"Downloaded file: README"sv, "README"sv,
     "a name without a dot at the item's end: two spaces past it"},
    {"Downloaded file: README  x"sv, "README"sv,
     "offset 8 counts 1 and is kept, offset 9 counts 2"},
    {"Downloaded file: ABCDE.ZIP x"sv, "ABCDE.ZIP"sv,
     "a five-letter name with a dot ends at the space after it"},
    {"Downloaded file: ABCDEFGHI.ZIP x"sv, kNoName,
     "thirteen bytes with one dot: offset 14 is no separator"},
    {"Downloaded file: F.O.O x"sv, kNoName,
     "the space at offset 7 makes the count 3, past that offset's limit 2"},
    {"12:30 Downloaded file: FOO.ZIP (Z)"sv, "30 Downloaded"sv,
     "the first colon is taken first, whatever it belongs to"},
    {"Downloaded file:  ABCDE.ZIP x"sv, "ABCDE"sv,
     "two spaces: the second counts 1, the dot at offset 8 counts 2"},
    {"Downloaded file:  A.ZIP x"sv, kNoName,
     "two spaces: the dot makes 2 under limit 3, the space after makes 3"},
    {"Downloaded file:    ABC.ZIP x"sv, ""sv,
     "four spaces finish at offset 4 with only spaces kept: an empty name"},
    {"Downloaded file:"sv, ""sv,
     "nothing after the phrase: the spaces past the end finish at offset 4"},
    {"Downloaded file: A.B  x"sv, "A.B"sv, "a short name needs a third separator by offset 6"},
    {"Downloaded file: A.B (Z)"sv, kNoName,
     "the third separator comes at offset 9, past the offsets of limit 3"},
    {"Downloaded file: A.B"sv, "A.B"sv,
     "a short name at the item's end: the third separator at offset 6"},
    {"Downloaded file: AB.C"sv, kNoName,
     "four bytes with a dot at the end: the third separator is at offset 7"},
    {"Downloaded file: ABCD"sv, "ABCD"sv,
     "four bytes without a dot at the end: two spaces, the second at 7"},
    {"Downloaded file: ABC"sv, kNoName,
     "three bytes without a dot at the end: the count passes 2 at offset 5"},
    {"Downloaded file:.AB.C x"sv, ".AB.C"sv, "a dot at offset 1 counts and is kept"},
    {"Downloaded file: AB.C x"sv, kNoName,
     "a space at offset 1 does not count, so the same name falls short"},
    {"Downloaded file: A\"B.ZIP x"sv, "A'B.ZIP"sv, "a double quote becomes an apostrophe"},
    {"Downloaded file: \"FOO\".ZIP x"sv, "'FOO'.ZIP"sv, "every double quote becomes an apostrophe"},
    {"Downloaded file: \x80\xe9T\xff.ZIP x"sv, "\x80\xe9T\xff.ZIP"sv,
     "bytes above 127 are kept as they are"},
    {"Downloaded file: AB\0D.ZIP x"sv, "AB\0D.ZIP"sv, "a code-0 byte is an ordinary byte"},
    {"Downloaded file:\tFOO.ZIP (Z)"sv, "\tFOO.ZIP"sv, "a tab is neither a separator nor trimmed"},
    {"x:ab.cdefghijklmnop:QRSTUVW x"sv, "ab.cdefghijklQRSTUVW"sv,
     "a colon without a finish hands its count and text to the next colon"},
    {"Time 12:34:56 Downloaded file: FOO.ZIP (Z)"sv, kNoName,
     "the time's colons leave a count of 3, past every limit"},
    {"x:abc:DEFGH.IJ x"sv, "abc:DEFGH.IJ"sv,
     "a colon among the probed slots is kept when the first colon finishes"},
    {"Uploaded file FOO.ZIP (Z)"sv, kNoName, "no colon"},
    {""sv, kNoName, "an empty item"},
};

TEST(FileNameExtractorTest, ExtractsTheNameAfterTheColon) {
  const FileNameExtractor extractor;
  for (const ExtractCase& c : kExtractCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(extractor.extract(c.item), c.expected);
  }
}

struct PositionCase {
  std::size_t colonSlot;  // where the phrase's colon lies
  std::string_view rest;  // what follows the phrase
  std::optional<std::string_view> expected;
  const char* why;
};

// FOO.ZIP after one space finishes at offset 9, the space behind it. With the colon in slot 41
// that is slot 50 and still counts; with the colon in slot 42 it is slot 51, the count stays at 1
// and no name comes out.
constexpr PositionCase kPositionCases[] = {
    {36, " LONGNAME.ZIP (Zmodem)"sv, "LONGNAME.ZIP"sv, "offset 14 is slot 50, the window's last"},
    {37, " LONGNAME.ZIP (Zmodem)"sv, kNoName,
     "offset 14 would be slot 51: it counts nothing, so no finish"},
    {38, " FOO.ZIP (Z)"sv, "FOO.ZIP"sv,
     "a finish at slot 47 comes before the probes leave the window"},
    {41, " FOO.ZIP (Zmodem)"sv, "FOO.ZIP"sv,
     "the finishing space in slot 50 of an item longer than 50"},
    {42, " FOO.ZIP (Zmodem)"sv, kNoName, "the space that would finish is byte 51, cut off"},
    {41, " FOO.ZIP"sv, "FOO.ZIP"sv, "a 48-byte item: the space laid into slot 50 finishes"},
    {45, " A.B"sv, kNoName, "the third separator would be slot 51"},
    {46, ""sv, ""sv, "a colon in slot 46 at the item's end: spaces 48 to 50 finish"},
    {47, ""sv, kNoName, "a colon in slot 47 at the item's end runs out"},
    {50, " FOO.ZIP"sv, kNoName, "a colon in slot 50: every probe is past"},
    {51, " FOO.ZIP"sv, kNoName, "a colon past slot 50 is not seen"},
};

TEST(FileNameExtractorTest, ProbesPastTheWindowFindNothing) {
  const FileNameExtractor extractor;
  for (const PositionCase& c : kPositionCases) {
    // The dashes push the colon to its slot: 36 gives 20 dashes and then the 16 bytes of the
    // phrase, whose last is the colon. A slot under 16 would wrap the unsigned count.
    const std::string item =
        std::string(c.colonSlot - 16, '-') + "Downloaded file:" + std::string(c.rest);
    SCOPED_TRACE(testing::Message() << c.why << ": \"" << item << "\"");
    // find counts from 0 and slots from 1. The check also proves that no earlier colon got into
    // the item, which would be probed first.
    ASSERT_EQ(item.find(':') + 1, c.colonSlot);
    EXPECT_EQ(extractor.extract(item), c.expected);
  }
}

TEST(FileNameExtractorTest, AWindowFullOfColonsYieldsNoName) {
  // Colons in slots 37 to 50 probe past the window; none of it fails.
  const FileNameExtractor extractor;
  // A colon is neither a dot nor a space, so the count stays at 0 and meets no limit; 200 colons
  // fill the window just as 50 do.
  EXPECT_EQ(extractor.extract(std::string(50, ':')), std::nullopt);
  EXPECT_EQ(extractor.extract(std::string(200, ':')), std::nullopt);
}

TEST(FileNameExtractorTest, EarlierItemsLeaveNothingBehind) {
  // Run in this order, a short item once saw the longer item's bytes past
  // its own end (FOO.ZIPE); each item now stands alone.
  const FileNameExtractor extractor;
  EXPECT_EQ(extractor.extract("Downloaded file: LONGNAME.ZIP (Zmodem)"sv), "LONGNAME.ZIP");
  EXPECT_EQ(extractor.extract("Downloaded file: FOO.ZIP"sv), "FOO.ZIP");
  EXPECT_EQ(extractor.extract("Downloaded file: A.B (Z)"sv), std::nullopt);
  EXPECT_EQ(extractor.extract("Downloaded file: README"sv), "README");
}

// The rules stated slot by slot, as plainly as they read: a window of 50
// slots, spaces past the item, each colon probed at offsets 1 to 14.
std::optional<std::string> extractSlotBySlot(std::string_view item) {
  constexpr std::size_t kSlots = FileNameExtractor::kWindowSlots;
  // Filled with spaces first, so that a name can finish past the item's last byte: FOO.ZIP at the
  // end of an item counts its dot at offset 5 and a filler space at offset 9.
  std::string window(kSlots, ' ');
  window.replace(0, std::min(item.size(), kSlots), item.substr(0, kSlots));
  // Count and text live outside the loop over colons, so a colon that does not finish hands them
  // on. In "x:ab.cdefghijklmnop:QRSTUVW x" the first colon leaves count 1 and "ab.cdefghijkl"; the
  // second adds QRSTUVW and finishes at the space, offset 8, where the limit is 2.
  int count = 0;
  std::string text;
  for (std::size_t c = 1; c <= kSlots; ++c) {
    if (window[c - 1] != ':') continue;
    for (std::size_t j = 1; j <= FileNameExtractor::kProbeOffsets && c + j <= kSlots; ++j) {
      const char slot = window[c + j - 1];
      // Early offsets need three separators, later ones two: A.B at the item's end finishes at
      // offset 6 with its dot and two filler spaces, FOO.ZIP at offset 9 with its dot and one.
      const int limit = j <= 6 ? 3 : 2;
      if (slot == '.' || (j > 1 && slot == ' ')) {
        // Equality, not "at least": a count that is past the limit once the limit drops to 2 can
        // no longer finish. "F.O.O x" has 2 after its dots, under limit 3, and then 3 at offset 7,
        // where the limit is 2.
        if (++count == limit) {
          const std::size_t first = text.find_first_not_of(' ');
          // text holds what came before the finishing separator, which is not added to it. If that
          // is nothing but spaces, the result is an empty name and not nullopt.
          if (first == std::string::npos) return std::string();
          std::string name = text.substr(first, text.find_last_not_of(' ') + 1 - first);
          for (char& ch : name) ch = ch == '"' ? '\'' : ch;
          return name;
        }
      }
      // Offset 14 is tested for a separator but not kept, so one colon adds at most 13 bytes: the
      // space at offset 1, then an 8+3 name with its dot at offsets 2 to 13.
      if (j < FileNameExtractor::kProbeOffsets) text += slot;
    }
  }
  return std::nullopt;
}

// Items of the bytes that matter to the rules, of every length around the
// window's and the probes' ends: the extractor gives what the slots give.
TEST(FileNameExtractorTest, GivesWhatTheSlotsGiveOnRandomItems) {
  constexpr char kBytes[] = {':', '.', ' ', ' ', 'A', 'B', '"', '\t'};
  Random random(17);
  const FileNameExtractor extractor;
  for (int n = 0; n < 100000; ++n) {
    std::string item;
    const std::size_t length = random.below<std::size_t>(64);
    const bool phrase = random.oneIn(2);
    if (phrase) item = "Downloaded file: ";
    while (item.size() < length) item += kBytes[random.below(sizeof kBytes)];
    SCOPED_TRACE("item \"" + item + "\"");
    ASSERT_EQ(extractor.extract(item), extractSlotBySlot(item));
  }
}

TEST(FileNameExtractorTest, WhyAnItemGivesNoNameIsToldInTheSlotsTerms) {
  using NoName = FileNameExtractor::NoName;
  struct Case {
    std::string_view item;
    NoName reason;
    const char* why;
  };
  // kOnlySpaces belongs to an empty name, the other two reasons to none at all. ABCDEFGHI.ZIP
  // takes offsets 2 to 14, so the last probe meets its P and not the space behind it; LONGNAME.ZIP
  // ends at 13 and leaves 14 for the space.
  constexpr Case kCases[] = {
      {"Downloaded file: ABCDEFGHI.ZIP x"sv, NoName::kTooLong,
       "thirteen bytes after the phrase: the probes end one short"},
      {"Downloaded file: LONGERNAME1.ZIP (Zmodem)"sv, NoName::kTooLong, "fifteen bytes"},
      {"Downloaded file: A.B (Z)"sv, NoName::kNoFinish,
       "a short name whose third separator comes too late"},
      {"Downloaded file: F.O.O x"sv, NoName::kNoFinish, "a count that steps past its limit"},
      {"Downloaded file:    ABC.ZIP x"sv, NoName::kOnlySpaces, "four spaces finish at once"},
      {"Downloaded file:"sv, NoName::kOnlySpaces, "nothing after the phrase"},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxDownloaded file: A.ZIP"sv,
       NoName::kNoFinish, "the phrase's colon lies past the window"},
  };
  const FileNameExtractor extractor;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::optional<std::string> name = extractor.extract(c.item);
    // *name is evaluated only when the assertion fails, and it fails only for a name that is
    // present and not empty.
    ASSERT_TRUE(!name || name->empty()) << *name;
    EXPECT_EQ(extractor.whyNoName(c.item), c.reason);
  }
}

}  // namespace
}  // namespace qtally
