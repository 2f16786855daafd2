#ifndef QTALLY_ITEMSCAN_BYTE_MARKER_H_
#define QTALLY_ITEMSCAN_BYTE_MARKER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "itemscan/mark_bits.h"

namespace qtally {

// What a place must look like to be marked as the possible start of a
// phrase: its first bytes (1 to 3), and, when `offset` is not 0, a byte in
// low..high that many bytes further on; and so again at `nextOffset`.
struct Anchor {
  std::string_view head;
  std::size_t offset = 0;
  unsigned char low = 0;
  unsigned char high = 255;
  std::size_t nextOffset = 0;
  unsigned char nextLow = 0;
  unsigned char nextHigh = 255;

  bool operator==(const Anchor&) const = default;
};

// Finds the bytes that matter to the item read in a block, 64 bytes at a
// time with vector compares where the machine has them: the boundaries and
// irregular bytes, and the places where an anchor matches.
class ByteMarker {
 public:
  static constexpr std::size_t kMaxAnchors = 4;
  static constexpr std::size_t kMaxHead = 3;
  static constexpr std::size_t kMaxOffset = 15;

  // REQUIRES: at most kMaxAnchors anchors, heads of 1 to kMaxHead bytes,
  // offsets up to kMaxOffset.
  explicit ByteMarker(std::span<const Anchor> anchors);

  // Marks data[0, 64 * words) into `out` and lists the words with an event
  // in `list`. REQUIRES: data[-1] and the kMaxOffset bytes after the block
  // are readable; data[-1] decides whether an LF at data[0] follows a CR.
  // Anchors are matched against the bytes after the block too, whatever
  // they hold. Answers how many words were listed.
  std::size_t mark(const char* data, std::size_t words, Marks out, EventWordList list) const;
  // The same marks, one byte at a time: what mark does where the machine
  // has no vector compares, and the plain form to check it against.
  std::size_t markPortably(const char* data, std::size_t words, Marks out,
                           EventWordList list) const;
  // The same marks as mark makes them on an x86-64 machine without AVX2, 16
  // bytes at a time, so that that form can be checked on any machine.
  std::size_t markNarrowly(const char* data, std::size_t words, Marks out,
                           EventWordList list) const;

 private:
  std::size_t markAs(bool narrow, const char* data, std::size_t words, Marks out,
                     EventWordList list) const;

  std::array<Anchor, kMaxAnchors> anchors_{};
  std::size_t anchorCount_ = 0;
  // Every anchor is one byte and one byte value at each of its two
  // offsets, the usual case: the vector code tests them with plain
  // compares.
  bool exact_ = true;
};

}  // namespace qtally

#endif  // QTALLY_ITEMSCAN_BYTE_MARKER_H_
