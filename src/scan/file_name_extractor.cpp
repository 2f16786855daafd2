#include "scan/file_name_extractor.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/bytes.h"
#include "base/text.h"
#include "scan/call_date.h"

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
  std::size_t first = 0;
  while (first < accumulated.size() && accumulated[first] == ' ') ++first;
  std::size_t last = accumulated.size();
  while (last > first && accumulated[last - 1] == ' ') --last;
  std::string name(accumulated.substr(first, last - first));
  std::replace(name.begin(), name.end(), static_cast<char>(kQuote), static_cast<char>(kApostrophe));
  return name;
}

// The most bytes the colons of one window add to a name: every slot a colon,
// each followed by its appended probes.
constexpr std::size_t kMostAccumulated =
    FileNameExtractor::kWindowSlots * (FileNameExtractor::kProbeOffsets - 1);

}  // namespace

std::optional<std::string> FileNameExtractor::extract(std::string_view item) const {
  // Slot s is the item's byte s - 1 for the item's own slots; the slots past
  // the item's end hold spaces, so that the item's end finishes a name as a
  // space after it would.
  const auto* bytes = reinterpret_cast<const unsigned char*>(item.data());
  const std::size_t length = std::min(item.size(), kWindowSlots);
  const auto slotAt = [&](std::size_t s) { return s <= length ? bytes[s - 1] : kSpace; };

  // Both run on across the colons of the item: a colon that completes no name
  // leaves its count and its text to the next one.
  int separatorCount = 0;
  std::array<char, kMostAccumulated> nameAccumulator;
  std::size_t accumulated = 0;

  // (Colons lie among the item's own slots: the others hold spaces.)
  for (std::size_t c = 1; c <= length; ++c) {
    if (bytes[c - 1] != kColon) continue;
    // A slot past the window holds nothing: it counts for nothing and adds
    // nothing, and no later offset of this colon lies inside the window.
    const std::size_t probes = std::min(kProbeOffsets, kWindowSlots - c);
    for (std::size_t j = 1; j <= probes; ++j) {
      const unsigned char slot = slotAt(c + j);
      const OffsetRule& rule = kOffsetRules[j - 1];
      if (slot == kDot || (rule.spaceCounts && slot == kSpace)) {
        ++separatorCount;
        if (separatorCount == rule.limit) {
          return finishName(std::string_view(nameAccumulator.data(), accumulated));
        }
      }
      if (rule.appended) nameAccumulator[accumulated++] = static_cast<char>(slot);
    }
    // The scan goes on at c + 1, so a colon among the slots just probed is
    // taken up again as a colon of its own.
  }
  return std::nullopt;
}

FileNameExtractor::NoName FileNameExtractor::whyNoName(std::string_view item) const {
  if (extract(item)) return NoName::kOnlySpaces;
  const std::size_t phrase = item.find(kDownloadPhrase);
  if (phrase == std::string_view::npos) return NoName::kNoFinish;
  std::size_t from = phrase + kDownloadPhrase.size();
  while (from < item.size() && static_cast<unsigned char>(item[from]) == kSpace) ++from;
  std::size_t to = from;
  while (to < item.size() && static_cast<unsigned char>(item[to]) != kSpace) ++to;
  return to - from >= kLongNameBytes ? NoName::kTooLong : NoName::kNoFinish;
}

}  // namespace qtally
