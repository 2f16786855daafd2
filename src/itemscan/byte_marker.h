#ifndef QTALLY_ITEMSCAN_BYTE_MARKER_H_
#define QTALLY_ITEMSCAN_BYTE_MARKER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

// The forms in which a ByteMarker makes its marks, all of them the same
// marks: a 64-bit word of bytes at a time, on every machine, or with the
// vector instructions of x86-64 (16, 32 or 64 bytes a step).
enum class MarkerBody { kPortable, kSse2, kAvx2, kAvx512 };
inline constexpr MarkerBody kMarkerBodies[] = {MarkerBody::kPortable, MarkerBody::kSse2,
                                               MarkerBody::kAvx2, MarkerBody::kAvx512};

// "portable", "sse2", "avx2", "avx512"; and back.
std::string_view markerBodyName(MarkerBody body);
std::optional<MarkerBody> markerBodyNamed(std::string_view name);
// Whether this build and this processor can run `body`.
bool canRun(MarkerBody body);
// The bodies this machine can run, slowest first: the portable one, then
// the vector ones the processor has.
std::vector<MarkerBody> runnableMarkerBodies();
// The body ByteMarker::mark uses: the fastest this machine can run, unless
// useMarkerBody chose another.
MarkerBody markerBody();
// Makes ByteMarker::mark use `body` from now on. A hook for the tests,
// fuzzers and benchmarks, which check and time every body the machine can
// run; the program itself never calls it. REQUIRES: canRun(body).
void useMarkerBody(MarkerBody body);

// An anchor as the bodies test it: each byte of the head, with a mask that
// makes the missing ones match anything, and the byte ranges further on (0
// to 255 at offset 0 when there is none). So every anchor is tested the
// same way, with no branch in the loop.
struct AnchorBytes {
  char head[3];
  char any[3];  // -1 where the head has no byte
  std::size_t offset;
  char low;
  char high;
  std::size_t nextOffset;
  char nextLow;
  char nextHigh;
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
  // in `list`, with markerBody(). REQUIRES: data[-1] and the kMaxOffset
  // bytes after the block are readable; data[-1] decides whether an LF at
  // data[0] follows a CR. Anchors are matched against the bytes after the
  // block too, whatever they hold. Answers how many words were listed.
  std::size_t mark(const char* data, std::size_t words, Marks out, EventWordList list) const {
    return markWith(markerBody(), data, words, out, list);
  }
  // The same with `body`. REQUIRES: canRun(body).
  std::size_t markWith(MarkerBody body, const char* data, std::size_t words, Marks out,
                       EventWordList list) const;
  // The same marks, one byte at a time: the plain statement of what they
  // are, to check the bodies against.
  std::size_t markByteByByte(const char* data, std::size_t words, Marks out,
                             EventWordList list) const;

 private:
  std::array<Anchor, kMaxAnchors> anchors_{};
  std::array<AnchorBytes, kMaxAnchors> bytes_{};
  std::size_t anchorCount_ = 0;
  // Every anchor is one byte and one byte value at each of its two
  // offsets, the usual case: the vector code tests them with plain
  // compares.
  bool exact_ = true;
  // The bytes the portable body compares every byte with, each across a
  // 64-bit word (byte_marker.cpp says why they are kept here).
  std::array<std::uint64_t, 5> byteWords_{};
};

}  // namespace qtally

#endif  // QTALLY_ITEMSCAN_BYTE_MARKER_H_
