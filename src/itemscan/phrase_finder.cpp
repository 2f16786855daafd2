/*
 * Tells which of up to 32 phrases occur in a text or at one place, testing them together by bit
 * masks. The constructor turns the phrases into lookup tables, one for each of the first eight
 * byte positions, so that ANDing the entries of successive bytes leaves the phrases still
 * possible. findIn tries this at each position of a text, while confirm settles for matchAt what
 * the tables cannot: the length, and the bytes after the eighth. anchorsOf derives from the same
 * phrases the patterns for a ByteMarker.
 */
#include "itemscan/phrase_finder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace qtally {

PhraseFinder::PhraseFinder(std::span<const std::string_view> phrases)
    : phrases_(phrases.begin(), phrases.end()) {
  assert(!phrases_.empty() && phrases_.size() <= kMaxPhrases);
  for (std::size_t i = 0; i < phrases_.size(); ++i) {
    const std::string_view text = phrases_[i];
    assert(!text.empty());
    const std::uint32_t bit = std::uint32_t{1} << i;
    all_ |= bit;
    if (fitting_.size() <= text.size()) fitting_.resize(text.size() + 1, 0);
    for (std::size_t k = 0; k < kTabled; ++k) {
      if (k < text.size()) {
        tables_[k][static_cast<unsigned char>(text[k])] |= bit;
      } else {
        // A phrase that has ended accepts whatever byte follows; otherwise the AND over the later
        // tables would drop it.
        for (std::uint32_t& entry : tables_[k]) entry |= bit;
      }
    }
    if (text.size() > kTabled) {
      longer_ |= bit;
      // Byte by byte into the word, so that it compares with an 8-byte load
      // whatever the machine's byte order.
      const std::size_t n = std::min(text.size(), kReach) - kTabled;
      // For an 11-byte phrase n is 3: three bytes are stored and three mask bytes set, and the
      // other five stay zero in both, so they cannot cause a difference.
      std::memcpy(&second_[i], text.data() + kTabled, n);
      std::memset(&secondMask_[i], 0xFF, n);
    }
    if (text.size() > kReach) longest_ |= bit;
  }
  // With phrases of 2 and 5 bytes there are six entries: 0 and 1 stay empty, 2 to 4 hold the first
  // phrase, and 5 holds both.
  for (std::size_t i = 0; i < phrases_.size(); ++i) {
    for (std::size_t n = phrases_[i].size(); n < fitting_.size(); ++n) {
      fitting_[n] |= std::uint32_t{1} << i;
    }
  }
  fitted_ = fitting_.size();
}

bool PhraseFinder::anchorsOf(std::uint32_t wanted, std::vector<Anchor>* anchors) const {
  anchors->clear();
  std::vector<std::uint32_t> groups;  // the phrases of each anchor
  for (std::size_t i = 0; i < phrases_.size(); ++i) {
    if (((wanted >> i) & 1) == 0) continue;
    const std::string_view head = phrases_[i].substr(0, kAnchorHead);
    std::size_t g = 0;
    while (g < anchors->size() && (*anchors)[g].head != head) ++g;
    if (g == anchors->size()) {
      if (g == ByteMarker::kMaxAnchors) return false;
      anchors->push_back(Anchor{head});
      groups.push_back(0);
    }
    groups[g] |= std::uint32_t{1} << i;
  }
  // The two further places: where the bytes of the group's phrases span the
  // narrowest ranges, the farthest such places on a tie (so a phrase's last
  // byte is taken over a middle one).
  for (std::size_t g = 0; g < anchors->size(); ++g) {
    std::size_t shortest = ~std::size_t{0};
    for (std::uint32_t rest = groups[g]; rest != 0; rest &= rest - 1) {
      shortest = std::min(shortest, phrases_[std::countr_zero(rest)].size());
    }
    struct Place {
      std::size_t offset = 0;
      unsigned char low = 0;
      unsigned char high = 255;
      int width() const { return high - low; }
    };
    // Offset 0 with the full range 0 to 255 stands for no further test; being the widest, it gives
    // way to any real place.
    Place first;
    Place second;
    for (std::size_t k = kAnchorHead; k < shortest && k <= ByteMarker::kMaxOffset; ++k) {
      Place place{k, 255, 0};
      for (std::uint32_t rest = groups[g]; rest != 0; rest &= rest - 1) {
        const unsigned char c = static_cast<unsigned char>(phrases_[std::countr_zero(rest)][k]);
        place.low = std::min(place.low, c);
        place.high = std::max(place.high, c);
      }
      // A lone phrase has width 0 at each place, so the later places win the ties: for "error",
      // first ends at offset 4 and second at 3.
      if (place.width() <= first.width()) {
        second = first;
        first = place;
      } else if (place.width() <= second.width()) {
        second = place;
      }
    }
    Anchor& a = (*anchors)[g];
    a.offset = first.offset;
    a.low = first.low;
    a.high = first.high;
    a.nextOffset = second.offset;
    a.nextLow = second.low;
    a.nextHigh = second.high;
  }
  return true;
}

std::uint32_t PhraseFinder::findIn(std::string_view text) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::uint32_t found = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t m = tables_[0][p[i]];
    if (m == 0) continue;
    const std::size_t left = n - i;
    // Stopping at `left` keeps the reads inside the text. A phrase cut off by the end can pass the
    // tables this way, and the size test below drops it.
    for (std::size_t k = 1; m != 0 && k < kTabled && k < left; ++k) m &= tables_[k][p[i + k]];
    for (std::uint32_t rest = m; rest != 0; rest &= rest - 1) {
      const int j = std::countr_zero(rest);
      const std::string_view phrase = phrases_[j];
      if (phrase.size() > left ||
          (phrase.size() > kTabled &&
           std::memcmp(p + i + kTabled, phrase.data() + kTabled, phrase.size() - kTabled) != 0)) {
        m &= ~(std::uint32_t{1} << j);
      }
    }
    found |= m;
  }
  return found;
}

std::uint32_t PhraseFinder::confirm(std::uint32_t matched, const unsigned char* p,
                                    std::size_t room) const {
  // The bytes read past the end can make a phrase seem to match there; the
  // length test drops it.
  for (std::uint32_t rest = matched; rest != 0; rest &= rest - 1) {
    const int i = std::countr_zero(rest);
    const std::string_view text = phrases_[i];
    bool same = text.size() <= room;
    if (same && ((longer_ >> i) & 1)) {
      std::uint64_t word;
      std::memcpy(&word, p + kTabled, sizeof word);
      same = (word & secondMask_[i]) == second_[i];
      if (same && ((longest_ >> i) & 1)) {
        // This reads beyond kReach, so it relies on the length test having passed already.
        same = std::memcmp(p + kReach, text.data() + kReach, text.size() - kReach) == 0;
      }
    }
    if (!same) matched &= ~(std::uint32_t{1} << i);
  }
  return matched;
}

}  // namespace qtally
