// The byte marker's portable body, its plain byte-by-byte form, and the
// choice of body: on x86-64 the vector bodies of byte_marker_x86.cpp where
// the processor has them, elsewhere the portable one.

#include "itemscan/byte_marker.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "base/byte_words.h"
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
// bits of b and c differ, and b's own high bit tells the rest. The tests
// are made the way round that needs no negation, a high bit set standing
// for a byte that is not marked; the high bits of a word's bytes are then
// gathered into eight bits of a mark word by one multiplication, and the
// mark word is inverted once.
//
// Logs are plain text: mostly, none of the 64 bytes of a mark word has its
// high bit set, so that the bytes are their own low seven bits, and none
// is irregular. Each mark word is first marked as if that were so, with
// the irregular bytes only found to be there or not; where they are, or
// where a byte has its high bit set, the mark word is marked anew from its
// bytes as they are.

using byte_words::kHigh;
using byte_words::kLow7;
using byte_words::kOnes;
// The words of eight bytes in the 64 bytes of a mark word.
constexpr unsigned kParts = kBytesPerMarkWord / 8;

// The high bit of each byte whose low seven bits, in `low`, are not those
// of `pattern`'s bytes (REQUIRES: each below 0x80). The other bits hold no
// meaning.
constexpr std::uint64_t lowDiffers(std::uint64_t low, std::uint64_t pattern) {
  return (low ^ pattern) + kLow7;
}

// The high bit of each byte of x that is not 0; the other bits hold no
// meaning.
constexpr std::uint64_t nonZero(std::uint64_t x) { return ((x & kLow7) + kLow7) | x; }

// `marks`, the marks of the parts so far, eight bits each, moved down by a
// part, with above them bit k set for each byte k of `part` whose high bit
// is set. After a mark word's parts, in order, the first part's marks are
// in the low eight bits.
constexpr std::uint64_t withPart(std::uint64_t marks, std::uint64_t part) {
  return marks >> 8 | ((part & kHigh) * 0x0002040810204081ull & 0xFF00000000000000ull);
}

// The bytes every byte is compared with, each across a word, in
// ByteMarker::byteWords_: read from there as the loop needs them, not made
// in it. With the anchors' bytes they are more than x86-64 has registers
// for, and a compiler that makes a constant anew each time it is used
// spends more than the load would.
enum ByteWord : std::size_t { kCrWord, kCommaWord, kLfWord, kQuoteWord, kCtrlZWord, kByteWords };

// The high bit of each byte whose low seven bits, in `low`, are not those
// of an irregular byte, given the high bit of each byte right after a CR
// in `afterCr` (its other bits may hold anything).
constexpr std::uint64_t lowNotIrregular(std::uint64_t low, std::uint64_t afterCr,
                                        const std::uint64_t* byteWords) {
  return (lowDiffers(low, byteWords[kLfWord]) | afterCr) & lowDiffers(low, byteWords[kQuoteWord]) &
         lowDiffers(low, kOnes * kNul) & lowDiffers(low, byteWords[kCtrlZWord]);
}

// The marks of a mark word, with the places where an exact anchor matches
// or, for the others, an anchor's first byte is.
struct WordMarks {
  std::uint64_t boundary;
  std::uint64_t irregular;
  std::uint64_t found;
};

// kExact: every anchor is one head byte and one byte value at each of its
// two offsets, tested across the word with no branch; else the anchors are
// tested byte by byte where one's first byte is. (An anchor with a byte
// above 0x7F sends every mark word to markAny.)
template <bool kExact, std::size_t kAnchors>
class WordAtATime {
 public:
  WordAtATime(const AnchorBytes* anchors, const std::uint64_t* byteWords) : anchors_(anchors) {
    std::memcpy(byteWords_, byteWords, sizeof byteWords_);
    for (std::size_t j = 0; j < kAnchors; ++j) {
      const std::uint64_t head = kOnes * static_cast<unsigned char>(anchors[j].head[0]);
      if constexpr (kExact) {
        head_[j] = head;
        low_[j] = kOnes * static_cast<unsigned char>(anchors[j].low);
        nextLow_[j] = kOnes * static_cast<unsigned char>(anchors[j].nextLow);
        offset_[j] = anchors[j].offset;
        nextOffset_[j] = anchors[j].nextOffset;
      } else {
        std::size_t k = 0;
        while (k < heads_ && head_[k] != head) ++k;
        if (k == heads_) head_[heads_++] = head;
      }
    }
  }

  // Marks the words as ByteMarker::mark does.
  std::size_t mark(const unsigned char* bytes, std::size_t words, Marks out,
                   EventWordList list) const {
    // The high bit of the byte before the part's first, when that is a CR
    // (the other bits may hold anything).
    std::uint64_t crBefore = bytes[-1] == kCr ? 0x80 : 0;
    std::size_t listed = 0;
    for (std::size_t w = 0; w < words; ++w) {
      const unsigned char* block = bytes + w * kBytesPerMarkWord;
      WordMarks marks;
      if (!markPlain(block, crBefore, marks)) {
        marks = markAny(block);
        crBefore = block[kBytesPerMarkWord - 1] == kCr ? 0x80 : 0;
      }
      std::uint64_t event = marks.irregular;
      if constexpr (kExact) {
        event |= marks.found;
      } else {
        for (std::uint64_t found = marks.found; found != 0; found &= found - 1) {
          const unsigned at = static_cast<unsigned>(std::countr_zero(found));
          for (std::size_t j = 0; j < kAnchors; ++j) {
            if (anchorMatches(anchors_[j], block + at)) {
              event |= std::uint64_t{1} << at;
              break;
            }
          }
        }
      }
      listed = storeMarks(out, list, w, listed, marks.boundary, marks.irregular, event);
    }
    return listed;
  }

 private:
  // The boundaries of the mark word at `block`, and the places where an
  // exact anchor matches (kExact) or an anchor's first byte is (else),
  // when none of its bytes and none of those the anchors look at past them
  // has its high bit set and none is irregular; false, with `crBefore`
  // left to be set anew, when that is not so.
  bool markPlain(const unsigned char* block, std::uint64_t& crBefore, WordMarks& marks) const {
    std::uint64_t notBoundary = 0;
    std::uint64_t notFound = 0;
    std::uint64_t regular = kHigh;
    std::uint64_t high = 0;
    for (unsigned part = 0; part < kParts; ++part) {
      const unsigned char* p = block + 8 * part;
      const std::uint64_t v = byte_words::load(p);
      const std::uint64_t notCr = lowDiffers(v, byteWords_[kCrWord]);
      const std::uint64_t isCr = ~notCr;
      const std::uint64_t afterCr = isCr << 8 | crBefore;
      crBefore = isCr >> 56;
      regular &= lowNotIrregular(v, afterCr, byteWords_);
      notBoundary = withPart(notBoundary, lowDiffers(v, byteWords_[kCommaWord]) & notCr);
      if constexpr (kAnchors == 0) {
        high |= v;
      } else {
        // (The words x hold the bytes tested, so their high bits are those
        // of the bytes.)
        std::uint64_t notAt = kHigh;
        for (std::size_t j = 0; j != heads(); ++j) {
          const std::uint64_t x = anchorDifference(p, v, j);
          high |= x;
          notAt &= x + kLow7;
        }
        notFound = withPart(notFound, notAt);
      }
    }
    marks.boundary = ~notBoundary;
    marks.irregular = 0;
    marks.found = kAnchors == 0 ? 0 : ~notFound;
    return ((regular ^ kHigh) | (high & kHigh)) == 0;
  }

  // The same marks and the irregular bytes, from any bytes.
  WordMarks markAny(const unsigned char* block) const {
    std::uint64_t crBefore = block[-1] == kCr ? 0x80 : 0;
    std::uint64_t notBoundary = 0;
    std::uint64_t notIrregular = 0;
    std::uint64_t notFound = 0;
    for (unsigned part = 0; part < kParts; ++part) {
      const unsigned char* p = block + 8 * part;
      const std::uint64_t v = byte_words::load(p);
      const std::uint64_t low = v & kLow7;
      const std::uint64_t notCr = lowDiffers(low, byteWords_[kCrWord]) | v;
      const std::uint64_t isCr = ~notCr & kHigh;
      const std::uint64_t afterCr = isCr << 8 | crBefore;
      crBefore = isCr >> 56;
      notIrregular = withPart(notIrregular, lowNotIrregular(low, afterCr, byteWords_) | v);
      notBoundary = withPart(notBoundary, (lowDiffers(low, byteWords_[kCommaWord]) | v) & notCr);
      std::uint64_t notAt = kHigh;
      for (std::size_t j = 0; j != heads(); ++j) notAt &= nonZero(anchorDifference(p, v, j));
      notFound = withPart(notFound, notAt);
    }
    return {~notBoundary, ~notIrregular, ~notFound};
  }

  // The bytes of v, the word at p, xor those of head word j and, for exact
  // anchors, the bytes at its offsets xor theirs: a byte is 0 where all
  // match.
  std::uint64_t anchorDifference(const unsigned char* p, std::uint64_t v, std::size_t j) const {
    std::uint64_t x = v ^ head_[j];
    if constexpr (kExact) {
      x |= (byte_words::load(p + offset_[j]) ^ low_[j]) |
           (byte_words::load(p + nextOffset_[j]) ^ nextLow_[j]);
    }
    return x;
  }

  // How many words head_ holds (all the anchors' when they are exact).
  std::size_t heads() const { return kExact ? kAnchors : heads_; }

  static constexpr std::size_t kA = kAnchors > 0 ? kAnchors : 1;
  const AnchorBytes* anchors_;
  std::uint64_t byteWords_[kByteWords];
  // What the anchors' bytes are compared with, across a word: each exact
  // anchor's head and its bytes at its offsets; else the distinct first
  // bytes of the anchors, heads_ of them.
  std::size_t heads_ = 0;
  std::uint64_t head_[kA] = {};
  std::uint64_t low_[kA] = {};
  std::uint64_t nextLow_[kA] = {};
  std::size_t offset_[kA] = {};
  std::size_t nextOffset_[kA] = {};
};

template <bool kExact, std::size_t kAnchors>
std::size_t markWordAtATime(const char* data, std::size_t words, Marks out, EventWordList list,
                            const AnchorBytes* anchors, const std::uint64_t* byteWords) {
  return WordAtATime<kExact, kAnchors>(anchors, byteWords)
      .mark(reinterpret_cast<const unsigned char*>(data), words, out, list);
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
  byteWords_[kCrWord] = kOnes * kCr;
  byteWords_[kCommaWord] = kOnes * kComma;
  byteWords_[kLfWord] = kOnes * kLf;
  byteWords_[kQuoteWord] = kOnes * kQuote;
  byteWords_[kCtrlZWord] = kOnes * kCtrlZ;
  for (const Anchor& a : anchors) {
    assert(!a.head.empty() && a.head.size() <= kMaxHead && a.offset <= kMaxOffset &&
           a.nextOffset <= kMaxOffset);
    AnchorBytes& bytes = bytes_[anchorCount_];
    anchors_[anchorCount_++] = a;
    exact_ = exact_ && a.head.size() == 1 && a.offset != 0 && a.low == a.high &&
             a.nextOffset != 0 && a.nextLow == a.nextHigh;
    for (std::size_t k = 0; k < kMaxHead; ++k) {
      bytes.head[k] = k < a.head.size() ? a.head[k] : '\0';
      bytes.any[k] = static_cast<char>(k < a.head.size() ? 0 : -1);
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
  using Body = std::size_t (*)(const char*, std::size_t, Marks, EventWordList, const AnchorBytes*,
                               const std::uint64_t*);
  static_assert(std::tuple_size_v<decltype(byteWords_)> == kByteWords);
  static constexpr Body kExact[] = {markWordAtATime<true, 0>, markWordAtATime<true, 1>,
                                    markWordAtATime<true, 2>, markWordAtATime<true, 3>,
                                    markWordAtATime<true, 4>};
  static constexpr Body kGeneral[] = {markWordAtATime<false, 0>, markWordAtATime<false, 1>,
                                      markWordAtATime<false, 2>, markWordAtATime<false, 3>,
                                      markWordAtATime<false, 4>};
  return (exact_ ? kExact : kGeneral)[anchorCount_](data, words, out, list, bytes_.data(),
                                                    byteWords_.data());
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
