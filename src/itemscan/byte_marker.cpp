// The byte marker's portable body, its plain byte-by-byte form, and the
// choice of body: on x86-64 the vector bodies of byte_marker_x86.cpp where
// the processor has them, elsewhere the portable one.

#include "itemscan/byte_marker.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "base/bytes.h"
#include "itemscan/byte_marker_x86.h"

namespace qtally {
namespace {

bool anchorMatches(const Anchor& a, const unsigned char* p) {
  for (std::size_t k = 0; k < a.head.size(); ++k) {
    if (p[k] != static_cast<unsigned char>(a.head[k])) return false;
  }
  return (a.offset == 0 || (p[a.offset] >= a.low && p[a.offset] <= a.high)) &&
         (a.nextOffset == 0 || (p[a.nextOffset] >= a.nextLow && p[a.nextOffset] <= a.nextHigh));
}

// The same test on an anchor's bytes.
bool anchorMatches(const AnchorBytes& a, const unsigned char* p) {
  const auto in = [](unsigned char b, char low, char high) {
    return b >= static_cast<unsigned char>(low) && b <= static_cast<unsigned char>(high);
  };
  for (std::size_t k = 0; k < ByteMarker::kMaxHead; ++k) {
    if (a.any[k] == 0 && p[k] != static_cast<unsigned char>(a.head[k])) return false;
  }
  return in(p[a.offset], a.low, a.high) && in(p[a.nextOffset], a.nextLow, a.nextHigh);
}

// --- A 64-bit word of bytes at a time ------------------------------------
//
// Each byte of a word is tested in its own eight bits, with no carry from
// one byte into the next: for a byte b and a pattern byte c below 0x80,
// ((b & 0x7F) ^ c) + 0x7F has its high bit set exactly when the low seven
// bits of b and c differ, and b's own high bit tells the rest. The high bits
// of a word's bytes are then gathered into eight bits of a mark word by one
// multiplication.

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLow7 = kOnes * 0x7F;
constexpr std::uint64_t kHigh = kOnes * 0x80;

// The eight bytes from p, the first in the lowest eight bits.
std::uint64_t loadWord(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native != std::endian::little) {
    word = 0;
    for (int k = 7; k >= 0; --k) word = word << 8 | p[k];
  }
  return word;
}

// The high bit of each byte whose low seven bits are not those of `byte`
// (REQUIRES: byte < 0x80), given `low`, the low seven bits of each byte.
constexpr std::uint64_t lowDiffers(std::uint64_t low, unsigned char byte) {
  return ((low ^ (kOnes * byte)) + kLow7);
}

// Bit k set for each byte k of `high` whose high bit is set (REQUIRES: no
// other bit set).
constexpr std::uint64_t gatherHighBits(std::uint64_t high) {
  return (high * 0x0002040810204081ull) >> 56;
}

// The high bit of each byte of `v` that differs from the byte of `pattern`
// (any byte values).
constexpr std::uint64_t differs(std::uint64_t v, std::uint64_t pattern) {
  return ((((v ^ pattern) & kLow7) + kLow7) | (v ^ pattern)) & kHigh;
}

// kExact: every anchor is one head byte and one byte value at each of its
// two offsets, tested across the word with no branch; else the anchors are
// tested byte by byte where one's first byte is.
template <bool kExact, std::size_t kAnchors>
std::size_t markWordAtATime(const char* data, std::size_t words, Marks out, EventWordList list,
                            const AnchorBytes* anchors) {
  // The exact anchors' bytes across a word.
  std::uint64_t headWord[kAnchors > 0 ? kAnchors : 1];
  std::uint64_t lowWord[kAnchors > 0 ? kAnchors : 1];
  std::uint64_t nextLowWord[kAnchors > 0 ? kAnchors : 1];
  for (std::size_t j = 0; j < kAnchors; ++j) {
    headWord[j] = kOnes * static_cast<unsigned char>(anchors[j].head[0]);
    lowWord[j] = kOnes * static_cast<unsigned char>(anchors[j].low);
    nextLowWord[j] = kOnes * static_cast<unsigned char>(anchors[j].nextLow);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  // The distinct first bytes of the anchors, across a word: where one of
  // them is, the anchors are tested byte by byte.
  std::uint64_t heads[ByteMarker::kMaxAnchors];
  std::size_t headCount = 0;
  for (std::size_t j = 0; j < kAnchors; ++j) {
    const std::uint64_t head = kOnes * static_cast<unsigned char>(anchors[j].head[0]);
    bool seen = false;
    for (std::size_t k = 0; k < headCount; ++k) seen = seen || heads[k] == head;
    if (!seen) heads[headCount++] = head;
  }
  // The high bit of the byte before the word's first, when that is a CR.
  std::uint64_t crBefore = bytes[-1] == kCr ? 0x80 : 0;
  std::size_t listed = 0;
  for (std::size_t w = 0; w < words; ++w) {
    const unsigned char* block = bytes + w * kBytesPerMarkWord;
    std::uint64_t boundary = 0;
    std::uint64_t irregular = 0;
    std::uint64_t atHead = 0;
    std::uint64_t atAnchor = 0;
    for (unsigned part = 0; part < 8; ++part) {
      const unsigned char* p = block + 8 * part;
      const std::uint64_t v = loadWord(p);
      const std::uint64_t low = v & kLow7;
      const std::uint64_t notComma = lowDiffers(low, kComma);
      const std::uint64_t notCr = lowDiffers(low, kCr);
      const std::uint64_t isCr = ~(notCr | v) & kHigh;
      const std::uint64_t isBoundary = ~((notComma & notCr) | v) & kHigh;
      const std::uint64_t afterCr = isCr << 8 | crBefore;
      crBefore = isCr >> 56;
      const std::uint64_t isStrayLf = ~(lowDiffers(low, kLf) | v | afterCr) & kHigh;
      const std::uint64_t isQuoteNulOrCtrlZ =
          ~((lowDiffers(low, kQuote) & lowDiffers(low, kNul) & lowDiffers(low, kCtrlZ)) | v) &
          kHigh;
      const unsigned shift = 8 * part;
      boundary |= gatherHighBits(isBoundary) << shift;
      irregular |= gatherHighBits(isQuoteNulOrCtrlZ | isStrayLf) << shift;
      if constexpr (kExact) {
        std::uint64_t isAnchor = 0;
        for (std::size_t j = 0; j < kAnchors; ++j) {
          isAnchor |=
              ~(differs(v, headWord[j]) | differs(loadWord(p + anchors[j].offset), lowWord[j]) |
                differs(loadWord(p + anchors[j].nextOffset), nextLowWord[j])) &
              kHigh;
        }
        atAnchor |= gatherHighBits(isAnchor) << shift;
      } else {
        std::uint64_t isHead = 0;
        for (std::size_t k = 0; k < headCount; ++k) isHead |= ~differs(v, heads[k]) & kHigh;
        atHead |= gatherHighBits(isHead) << shift;
      }
    }
    std::uint64_t event = irregular | atAnchor;
    for (; atHead != 0; atHead &= atHead - 1) {
      const unsigned at = static_cast<unsigned>(std::countr_zero(atHead));
      for (std::size_t j = 0; j < kAnchors; ++j) {
        if (anchorMatches(anchors[j], block + at)) {
          event |= std::uint64_t{1} << at;
          break;
        }
      }
    }
    listed = storeMarks(out, list, w, listed, boundary, irregular, event);
  }
  return listed;
}

MarkerBody fastestBody() {
  for (const MarkerBody body : {MarkerBody::kAvx512, MarkerBody::kAvx2, MarkerBody::kSse2}) {
    if (canRun(body)) return body;
  }
  return MarkerBody::kPortable;
}

MarkerBody& chosenBody() {
  static MarkerBody body = fastestBody();
  return body;
}

}  // namespace

std::string_view markerBodyName(MarkerBody body) {
  switch (body) {
    case MarkerBody::kPortable:
      return "portable";
    case MarkerBody::kSse2:
      return "sse2";
    case MarkerBody::kAvx2:
      return "avx2";
    case MarkerBody::kAvx512:
      return "avx512";
  }
  return "?";
}

std::optional<MarkerBody> markerBodyNamed(std::string_view name) {
  for (const MarkerBody body : kMarkerBodies) {
    if (markerBodyName(body) == name) return body;
  }
  return std::nullopt;
}

bool canRun(MarkerBody body) {
  if (body == MarkerBody::kPortable) return true;
#if defined(QTALLY_MARKS_X86)
  return x86CanRun(body);
#else
  return false;
#endif
}

std::vector<MarkerBody> runnableMarkerBodies() {
  std::vector<MarkerBody> bodies;
  for (const MarkerBody body : kMarkerBodies) {
    if (canRun(body)) bodies.push_back(body);
  }
  return bodies;
}

MarkerBody markerBody() { return chosenBody(); }

void useMarkerBody(MarkerBody body) {
  assert(canRun(body));
  chosenBody() = body;
}

static_assert(sizeof(AnchorBytes::head) == ByteMarker::kMaxHead);

ByteMarker::ByteMarker(std::span<const Anchor> anchors) {
  assert(anchors.size() <= kMaxAnchors);
  for (const Anchor& a : anchors) {
    assert(!a.head.empty() && a.head.size() <= kMaxHead && a.offset <= kMaxOffset &&
           a.nextOffset <= kMaxOffset);
    AnchorBytes& bytes = bytes_[anchorCount_];
    anchors_[anchorCount_++] = a;
    exact_ = exact_ && a.head.size() == 1 && a.offset != 0 && a.low == a.high &&
             a.nextOffset != 0 && a.nextLow == a.nextHigh;
    for (std::size_t k = 0; k < kMaxHead; ++k) {
      bytes.head[k] = k < a.head.size() ? a.head[k] : 0;
      bytes.any[k] = k < a.head.size() ? 0 : -1;
    }
    bytes.offset = a.offset;
    bytes.low = static_cast<char>(a.offset != 0 ? a.low : 0);
    bytes.high = static_cast<char>(a.offset != 0 ? a.high : 255);
    bytes.nextOffset = a.nextOffset;
    bytes.nextLow = static_cast<char>(a.nextOffset != 0 ? a.nextLow : 0);
    bytes.nextHigh = static_cast<char>(a.nextOffset != 0 ? a.nextHigh : 255);
  }
}

std::size_t ByteMarker::markWith([[maybe_unused]] MarkerBody body, const char* data,
                                 std::size_t words, Marks out, EventWordList list) const {
  assert(canRun(body));
#if defined(QTALLY_MARKS_X86)
  if (body != MarkerBody::kPortable) {
    return x86MarkBody(body, anchorCount_, exact_)(data, words, out, list, bytes_.data());
  }
#endif
  using Body = std::size_t (*)(const char*, std::size_t, Marks, EventWordList, const AnchorBytes*);
  static constexpr Body kExact[] = {markWordAtATime<true, 0>, markWordAtATime<true, 1>,
                                    markWordAtATime<true, 2>, markWordAtATime<true, 3>,
                                    markWordAtATime<true, 4>};
  static constexpr Body kGeneral[] = {markWordAtATime<false, 0>, markWordAtATime<false, 1>,
                                      markWordAtATime<false, 2>, markWordAtATime<false, 3>,
                                      markWordAtATime<false, 4>};
  return (exact_ ? kExact : kGeneral)[anchorCount_](data, words, out, list, bytes_.data());
}

std::size_t ByteMarker::markByteByByte(const char* data, std::size_t words, Marks out,
                                       EventWordList list) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::size_t listed = 0;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t boundary = 0;
    std::uint64_t irregular = 0;
    std::uint64_t event = 0;
    for (std::size_t i = 0; i < kBytesPerMarkWord; ++i) {
      const std::size_t at = w * kBytesPerMarkWord + i;
      const unsigned char c = bytes[at];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (c == kComma || c == kCr) boundary |= bit;
      const unsigned char before = *(bytes + at - 1);
      if (c == kQuote || c == kNul || c == kCtrlZ || (c == kLf && before != kCr)) irregular |= bit;
      for (std::size_t j = 0; j < anchorCount_; ++j) {
        if (anchorMatches(anchors_[j], bytes + at)) event |= bit;
      }
    }
    listed = storeMarks(out, list, w, listed, boundary, irregular, event | irregular);
  }
  return listed;
}

}  // namespace qtally
