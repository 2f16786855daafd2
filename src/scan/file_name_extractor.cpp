#include "scan/file_name_extractor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/byte_words.h"
#include "base/bytes.h"
#include "base/text.h"
#include "scan/download_item.h"

namespace qtally {
namespace {

constexpr unsigned char kColon = ':';
constexpr unsigned char kDot = '.';
constexpr unsigned char kApostrophe = '\'';

// What the slot at one distance from a colon means. A name is complete when
// a separator brings the count of separators seen so far exactly to `limit`;
// that separator is not part of the name. Close to the colon three
// separators are needed (a short name with one dot), farther out two (a name,
// a dot, an extension, the space after it). The space right after the colon
// is the one after the phrase, so it is not counted; the last probe only
// decides and is never kept.
struct OffsetRule {
  bool spaceCounts;
  int limit;
  bool appended;
};

constexpr std::array<OffsetRule, FileNameExtractor::kProbeOffsets> kOffsetRules = {{
    {false, 3, true},  // 1: the dot only
    {true, 3, true},   // 2
    {true, 3, true},   // 3
    {true, 3, true},   // 4
    {true, 3, true},   // 5
    {true, 3, true},   // 6
    {true, 2, true},   // 7
    {true, 2, true},   // 8
    {true, 2, true},   // 9
    {true, 2, true},   // 10
    {true, 2, true},   // 11
    {true, 2, true},   // 12
    {true, 2, true},   // 13
    {true, 2, false},  // 14: tested, never kept
}};

// The name as the download list gets it: without the spaces around it (the
// one after the phrase, spaces kept as separators before the finish), and
// without double quotes, which would end its quoted record early.
std::string finishName(std::string_view accumulated) {
  std::string name(trimRight(trimLeft(accumulated)));
  // (Mostly there is none.)
  if (name.find(static_cast<char>(kQuote)) != std::string::npos) {
    std::replace(name.begin(), name.end(), static_cast<char>(kQuote),
                 static_cast<char>(kApostrophe));
  }
  return name;
}

// The most bytes the colons of one window add to a name: every slot a colon,
// each followed by its appended probes.
constexpr std::size_t kMostAccumulated =
    FileNameExtractor::kWindowSlots * (FileNameExtractor::kProbeOffsets - 1);

// The window's slots, the item's own read where they lie: slot s is the
// item's byte s - 1 for s up to `length`, and a space after it, so that the
// item's end finishes a name as a space after it would.
struct Window {
  const unsigned char* bytes;
  std::size_t length;
};

// What the colons have gathered so far: the separators counted, the text.
struct Accumulator {
  int separators = 0;
  std::size_t size = 0;
  std::array<char, kMostAccumulated> text;
};

// Probes the slots after the colon at slot c, adding to `acc`; true when a
// separator completes the name. Any slot may lie past the item's end.
bool probeColon(const Window& window, std::size_t c, Accumulator& acc) {
  // A slot past the window holds nothing: it counts for nothing and adds
  // nothing, and no later offset of this colon lies inside the window.
  const std::size_t probes =
      std::min(FileNameExtractor::kProbeOffsets, FileNameExtractor::kWindowSlots - c);
  for (std::size_t j = 1; j <= probes; ++j) {
    const std::size_t s = c + j;
    const unsigned char slot = s <= window.length ? window.bytes[s - 1] : kSpace;
    const OffsetRule& rule = kOffsetRules[j - 1];
    if (slot == kDot || (rule.spaceCounts && slot == kSpace)) {
      if (++acc.separators == rule.limit) return true;
    }
    if (rule.appended) acc.text[acc.size++] = static_cast<char>(slot);
  }
  return false;
}

using byte_words::gatherHighBits;
using byte_words::zeroBytes;
constexpr std::uint64_t kDots = byte_words::spread(kDot);
constexpr std::uint64_t kSpaces = byte_words::spread(kSpace);

// Bit j set for each offset j whose rule counts spaces.
constexpr std::uint32_t kSpaceCountsAt = [] {
  std::uint32_t bits = 0;
  for (std::size_t j = 1; j <= FileNameExtractor::kProbeOffsets; ++j) {
    if (kOffsetRules[j - 1].spaceCounts) bits |= std::uint32_t{1} << j;
  }
  return bits;
}();
// Every offset's slot is appended but the last one's.
constexpr bool appendedAllButLast() {
  for (std::size_t j = 1; j <= FileNameExtractor::kProbeOffsets; ++j) {
    if (kOffsetRules[j - 1].appended != (j < FileNameExtractor::kProbeOffsets)) return false;
  }
  return true;
}
static_assert(appendedAllButLast());

// probeColon where every probed slot is one of the item's own: the
// separators are found all at once, and only they are walked. REQUIRES:
// c + kProbeOffsets <= window.length. Answers the offset whose separator
// completes the name, the slots before it appended (and read from the item
// by the caller); or 0, the probes appended to `acc`.
std::size_t probeInside(const Window& window, std::size_t c, Accumulator& acc) {
  const unsigned char* probe = window.bytes + c - 1;  // probe[j]: the slot at offset j
  // Offsets 1 to 8 from one word, 9 to 14 from the last six bytes of another.
  static_assert(FileNameExtractor::kProbeOffsets == 14);
  const std::uint64_t low = byte_words::load(probe + 1);
  const std::uint64_t high = byte_words::load(probe + 7);
  const std::uint32_t dots =
      static_cast<std::uint32_t>(gatherHighBits(zeroBytes(low ^ kDots)) |
                                 (gatherHighBits(zeroBytes(high ^ kDots)) & ~std::uint64_t{3}) << 6)
      << 1;
  const std::uint32_t spaces =
      static_cast<std::uint32_t>(gatherHighBits(zeroBytes(low ^ kSpaces)) |
                                 (gatherHighBits(zeroBytes(high ^ kSpaces)) & ~std::uint64_t{3})
                                     << 6)
      << 1;
  std::uint32_t separators = dots | (spaces & kSpaceCountsAt);
  for (; separators != 0; separators &= separators - 1) {
    const auto j = static_cast<std::size_t>(std::countr_zero(separators));
    if (++acc.separators == kOffsetRules[j - 1].limit) return j;
  }
  std::memcpy(acc.text.data() + acc.size, probe + 1, FileNameExtractor::kProbeOffsets - 1);
  acc.size += FileNameExtractor::kProbeOffsets - 1;
  return 0;
}

}  // namespace

std::optional<std::string> FileNameExtractor::extract(std::string_view item) const {
  const Window window{reinterpret_cast<const unsigned char*>(item.data()),
                      std::min(item.size(), kWindowSlots)};
  // Both run on across the colons of the item: a colon that completes no name
  // leaves its count and its text to the next one.
  Accumulator acc;
  // (Colons lie among the item's own slots: the others hold spaces.) The
  // scan goes on after each colon, so a colon among the slots just probed is
  // taken up again as a colon of its own.
  for (std::size_t c = 0;;) {
    const void* colon = std::memchr(window.bytes + c, kColon, window.length - c);
    if (colon == nullptr) return std::nullopt;
    c = static_cast<std::size_t>(static_cast<const unsigned char*>(colon) - window.bytes) + 1;
    if (c + kProbeOffsets > window.length) {
      if (probeColon(window, c, acc)) {
        return finishName(std::string_view(acc.text.data(), acc.size));
      }
    } else if (const std::size_t j = probeInside(window, c, acc); j != 0) {
      // The name: what earlier colons gathered, then the slots before the
      // separator, mostly straight from the item.
      const std::string_view own(item.data() + c, j - 1);
      if (acc.size == 0) return finishName(own);
      std::memcpy(acc.text.data() + acc.size, own.data(), own.size());
      return finishName(std::string_view(acc.text.data(), acc.size + own.size()));
    }
  }
}

FileNameExtractor::NoName FileNameExtractor::whyNoName(std::string_view item) const {
  if (extract(item)) return NoName::kOnlySpaces;
  return nameAfterPhrase(item).size() >= kLongNameBytes ? NoName::kTooLong : NoName::kNoFinish;
}

std::string_view FileNameExtractor::nameAfterPhrase(std::string_view item) {
  const std::size_t phrase = item.find(kDownloadPhrase);
  if (phrase == std::string_view::npos) return {};
  std::size_t from = phrase + kDownloadPhrase.size();
  while (from < item.size() && static_cast<unsigned char>(item[from]) == kSpace) ++from;
  std::size_t to = from;
  while (to < item.size() && static_cast<unsigned char>(item[to]) != kSpace) ++to;
  return item.substr(from, to - from);
}

}  // namespace qtally
