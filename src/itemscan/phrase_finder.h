#ifndef QTALLY_ITEMSCAN_PHRASE_FINDER_H_
#define QTALLY_ITEMSCAN_PHRASE_FINDER_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "itemscan/byte_marker.h"

namespace qtally {

// A few phrases looked for in items, byte for byte: in a whole text, or at
// one place of a buffer. The first bytes of the phrases are the anchors by
// which a ByteMarker finds the places worth testing. Sets of phrases are
// bit sets: bit i stands for phrases[i].
class PhraseFinder {
 public:
  static constexpr std::size_t kMaxPhrases = 32;
  // How many bytes past a place matchAt may read.
  static constexpr std::size_t kReach = 16;

  // REQUIRES: 1 to kMaxPhrases phrases, none empty. The views must stay live
  // while this finder is in use.
  explicit PhraseFinder(std::span<const std::string_view> phrases);

  // The set of all the phrases.
  std::uint32_t all() const { return all_; }

  // The phrases that occur anywhere in `text`.
  std::uint32_t findIn(std::string_view text) const;

  // Of the phrases in `wanted`, those with which the bytes data[at, end)
  // begin, whatever lies before them. REQUIRES: at < end; kReach bytes from
  // data[at] readable, even past `end`.
  std::uint32_t matchAt(const char* data, std::size_t at, std::size_t end,
                        std::uint32_t wanted) const {
    const auto* p = reinterpret_cast<const unsigned char*>(data + at);
    const std::uint32_t matched = tables_[0][p[0]] & tables_[1][p[1]] & tables_[2][p[2]] &
                                  tables_[3][p[3]] & tables_[4][p[4]] & tables_[5][p[5]] &
                                  tables_[6][p[6]] & tables_[7][p[7]] & wanted;
    if (matched == 0) return 0;
    // Phrases of up to kTabled bytes are settled by the tables when there
    // is room for them.
    if ((matched & longer_) == 0 && end - at >= kTabled) return matched;
    return confirm(matched, p, end - at);
  }

  // Of the phrases in `matched`, beginning at data[at], those that fit in
  // data[at, to) and begin no earlier than `from`.
  std::uint32_t within(std::uint32_t matched, std::size_t at, std::size_t from,
                       std::size_t to) const {
    if (at < from || at >= to) return 0;
    const std::size_t room = to - at;
    return room < fitted_ ? matched & fitting_[room] : matched;
  }

  // Sets `anchors` to what every occurrence of a phrase in `wanted` looks
  // like: for each distinct head (the first kAnchorHead bytes) of those
  // phrases, the head and, where the phrases are longer, the byte ranges at
  // the two further places that tell them apart best from other text. Three
  // bytes of a phrase are seldom met by chance, and each byte tested costs
  // the marking of every byte of a log. False when there are more than a
  // ByteMarker takes.
  bool anchorsOf(std::uint32_t wanted, std::vector<Anchor>* anchors) const;

 private:
  static constexpr std::size_t kTabled = 8;
  static constexpr std::size_t kAnchorHead = 1;

  // Of the phrases whose first kTabled bytes match at p, those that fit in
  // `room` bytes and match in full.
  std::uint32_t confirm(std::uint32_t matched, const unsigned char* p, std::size_t room) const;

  std::vector<std::string_view> phrases_;
  // fitting_[n]: the phrases of at most n bytes, for n up to the longest;
  // fitted_ is its size: every phrase fits in that many bytes.
  std::vector<std::uint32_t> fitting_;
  std::size_t fitted_ = 0;
  // Bit i of tables_[k][b] is set when phrases[i] has the byte b at k, or is
  // shorter than k + 1 bytes: the tables together test the first kTabled.
  std::array<std::array<std::uint32_t, 256>, kTabled> tables_{};
  // Bytes kTabled to kReach of the longer phrases, as an 8-byte load reads
  // them, and which of them count.
  std::array<std::uint64_t, kMaxPhrases> second_{};
  std::array<std::uint64_t, kMaxPhrases> secondMask_{};
  std::uint32_t longer_ = 0;   // phrases of more than kTabled bytes
  std::uint32_t longest_ = 0;  // phrases of more than kReach bytes
  std::uint32_t all_ = 0;
};

}  // namespace qtally

#endif  // QTALLY_ITEMSCAN_PHRASE_FINDER_H_
