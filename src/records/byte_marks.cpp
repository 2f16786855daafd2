/*
 * Turns each 64 bytes of a block into one word per kind of mark. A ByteMarker takes its anchors
 * and quiet leads once; mark then hands the block to the AVX2 or SSE2 body, or to the portable
 * loop where the vector code is not built. The bodies must yield the same bits, so a change to
 * what is marked has to be made in each of them. They also read outside the block: one byte before
 * data, and past its end as far as the anchors reach.
 */
#include "records/byte_marks.h"

#include <cassert>

#include "records/bytes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QTALLY_MARKS_X86 1
#endif

namespace qtally {
namespace {

// An offset of 0 means that the anchor is its head alone, since the head already covers place 0.
// The range includes both its ends and compares unsigned bytes.
bool anchorMatches(const Anchor& a, const unsigned char* p) {
  for (std::size_t k = 0; k < a.head.size(); ++k) {
    if (p[k] != static_cast<unsigned char>(a.head[k])) return false;
  }
  return a.offset == 0 || (p[a.offset] >= a.low && p[a.offset] <= a.high);
}

#if defined(QTALLY_MARKS_X86)

// An anchor as the vector code tests it: each byte of the head repeated
// across the lanes (missing ones match anything), and the byte range
// further on.
struct AnchorBytes {
  char head[ByteMarker::kMaxHead];
  // Entry 0 is not consulted: the constructor asserts a head of at least one byte, and the vector
  // code compares that byte unconditionally.
  bool headUsed[ByteMarker::kMaxHead];
  std::size_t offset;
  char low;
  char high;
};

// x86-64 processors all have SSE2, 16 bytes per compare; most have AVX2, 32
// bytes, used when the processor has it. The two bodies are the same but
// for the width of their vectors. Each is made for every number of anchors,
// so that its vectors stay in registers.
template <std::size_t kAnchors>
void markSse2(const char* data, std::size_t words, MarkWords out, const AnchorBytes* anchors,
              const unsigned char* quietLeads, std::size_t quietCount) {
  // An array cannot have length zero, so with no anchors one unused row remains, which the loops
  // do not touch.
  __m128i head[kAnchors > 0 ? kAnchors : 1][ByteMarker::kMaxHead];
  __m128i low[kAnchors > 0 ? kAnchors : 1];
  __m128i high[kAnchors > 0 ? kAnchors : 1];
  for (std::size_t j = 0; j < kAnchors; ++j) {
    for (std::size_t k = 0; k < ByteMarker::kMaxHead; ++k) {
      head[j][k] = _mm_set1_epi8(anchors[j].head[k]);
    }
    low[j] = _mm_set1_epi8(anchors[j].low);
    high[j] = _mm_set1_epi8(anchors[j].high);
  }
  const __m128i comma = _mm_set1_epi8(static_cast<char>(kComma));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i quote = _mm_set1_epi8(static_cast<char>(kQuote));
  const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  const __m128i nul = _mm_setzero_si128();
  __m128i quiet[ByteMarker::kMaxQuietLeads];
  for (std::size_t k = 0; k < quietCount; ++k) {
    quiet[k] = _mm_set1_epi8(static_cast<char>(quietLeads[k]));
  }
  const auto load = [](const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const auto bits = [](__m128i v) {
    // The movemask gives one bit per byte, lowest byte first, so byte b of a part lands on bit b.
    // The widening to 64 bits has to come before the shift, as part 3 shifts by 48.
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(v)));
  };
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t boundary = 0;
    std::uint64_t irregular = 0;
    std::uint64_t event = 0;
    std::uint64_t quietBits = 0;
    for (int part = 0; part < 4; ++part) {
      const char* p = data + w * kBytesPerMarkWord + part * 16;
      const __m128i v = load(p);
      const __m128i b = _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, cr));
      // The andnot inverts its first operand: an LF counts unless the byte before it is a CR.
      // Loading from p - 1 lines each byte up with its predecessor, across parts and words too.
      // For the block's first byte, data[-1] must be readable and hold the byte that really comes
      // before.
      const __m128i strayLf =
          _mm_andnot_si128(_mm_cmpeq_epi8(load(p - 1), cr), _mm_cmpeq_epi8(v, lf));
      const __m128i odd =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, nul)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, ctrlZ), strayLf));
      // Starting from `odd` makes each irregular byte an event, whatever the anchors say.
      __m128i e = odd;
      for (std::size_t j = 0; j < kAnchors; ++j) {
        const AnchorBytes& a = anchors[j];
        __m128i m = _mm_cmpeq_epi8(v, head[j][0]);
        for (std::size_t k = 1; k < ByteMarker::kMaxHead; ++k) {
          // Loading from p + k sets the k-th following byte against each position, so the match
          // bit lands on the first byte of the head. In the last part of the block this load runs
          // past the end.
          if (a.headUsed[k]) m = _mm_and_si128(m, _mm_cmpeq_epi8(load(p + k), head[j][k]));
        }
        if (a.offset != 0) {
          const __m128i f = load(p + a.offset);
          // SSE2 has no unsigned compare for byte order, so the byte is clamped to low..high and
          // must come out unchanged. With the range 97 to 102, 100 stays 100 and matches, while
          // 107 becomes 102 and fails. A range of one value needs just the equality.
          m = _mm_and_si128(
              m, a.low == a.high
                     ? _mm_cmpeq_epi8(f, low[j])
                     : _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(f, low[j]), high[j]), f));
        }
        e = _mm_or_si128(e, m);
      }
      // The quiet bits are gathered apart and do not feed the event mask.
      __m128i q = _mm_setzero_si128();
      for (std::size_t k = 0; k < quietCount; ++k) {
        q = _mm_or_si128(q, _mm_cmpeq_epi8(v, quiet[k]));
      }
      const int shift = part * 16;
      boundary |= bits(b) << shift;
      irregular |= bits(odd) << shift;
      event |= bits(e) << shift;
      quietBits |= bits(q) << shift;
    }
    out.boundary[w] = boundary;
    out.irregular[w] = irregular;
    out.event[w] = event;
    out.quiet[w] = quietBits;
  }
}

// The target attribute allows AVX2 instructions in this function whatever the rest is compiled
// for, so it may be called only on a processor known to have them; markFunction makes that choice.
template <std::size_t kAnchors>
__attribute__((target("avx2"))) void markAvx2(const char* data, std::size_t words, MarkWords out,
                                              const AnchorBytes* anchors,
                                              const unsigned char* quietLeads,
                                              std::size_t quietCount) {
  __m256i head[kAnchors > 0 ? kAnchors : 1][ByteMarker::kMaxHead];
  __m256i low[kAnchors > 0 ? kAnchors : 1];
  __m256i high[kAnchors > 0 ? kAnchors : 1];
  for (std::size_t j = 0; j < kAnchors; ++j) {
    for (std::size_t k = 0; k < ByteMarker::kMaxHead; ++k)
      head[j][k] = _mm256_set1_epi8(anchors[j].head[k]);
    low[j] = _mm256_set1_epi8(anchors[j].low);
    high[j] = _mm256_set1_epi8(anchors[j].high);
  }
  const __m256i comma = _mm256_set1_epi8(static_cast<char>(kComma));
  const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCr));
  const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLf));
  const __m256i quote = _mm256_set1_epi8(static_cast<char>(kQuote));
  const __m256i ctrlZ = _mm256_set1_epi8(static_cast<char>(kCtrlZ));
  const __m256i nul = _mm256_setzero_si256();
  __m256i quiet[ByteMarker::kMaxQuietLeads];
  for (std::size_t k = 0; k < quietCount; ++k) {
    quiet[k] = _mm256_set1_epi8(static_cast<char>(quietLeads[k]));
  }
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t boundary = 0;
    std::uint64_t irregular = 0;
    std::uint64_t event = 0;
    std::uint64_t quietBits = 0;
    for (int part = 0; part < 2; ++part) {
      const char* p = data + w * kBytesPerMarkWord + part * 32;
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
      const __m256i b = _mm256_or_si256(_mm256_cmpeq_epi8(v, comma), _mm256_cmpeq_epi8(v, cr));
      const __m256i strayLf =
          _mm256_andnot_si256(_mm256_cmpeq_epi8(before, cr), _mm256_cmpeq_epi8(v, lf));
      const __m256i odd =
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, quote), _mm256_cmpeq_epi8(v, nul)),
                          _mm256_or_si256(_mm256_cmpeq_epi8(v, ctrlZ), strayLf));
      __m256i e = odd;
      for (std::size_t j = 0; j < kAnchors; ++j) {
        const AnchorBytes& a = anchors[j];
        __m256i m = _mm256_cmpeq_epi8(v, head[j][0]);
        for (std::size_t k = 1; k < ByteMarker::kMaxHead; ++k) {
          if (a.headUsed[k]) {
            const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
            m = _mm256_and_si256(m, _mm256_cmpeq_epi8(h, head[j][k]));
          }
        }
        if (a.offset != 0) {
          const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + a.offset));
          m = _mm256_and_si256(
              m, a.low == a.high
                     ? _mm256_cmpeq_epi8(f, low[j])
                     : _mm256_cmpeq_epi8(_mm256_min_epu8(_mm256_max_epu8(f, low[j]), high[j]), f));
        }
        e = _mm256_or_si256(e, m);
      }
      __m256i q = _mm256_setzero_si256();
      for (std::size_t k = 0; k < quietCount; ++k) {
        q = _mm256_or_si256(q, _mm256_cmpeq_epi8(v, quiet[k]));
      }
      const int shift = part * 32;
      // The movemask returns a signed int, which a mark on byte 31 makes negative. Going through
      // uint32_t first keeps the widening from filling the upper half: 0x80000000 stays as it is
      // instead of becoming 0xFFFFFFFF80000000.
      quietBits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(q)))
                   << shift;
      boundary |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(b)))
                  << shift;
      irregular |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(odd)))
                   << shift;
      event |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(e)))
               << shift;
    }
    out.boundary[w] = boundary;
    out.irregular[w] = irregular;
    out.event[w] = event;
    out.quiet[w] = quietBits;
  }
}

using MarkFunction = void (*)(const char*, std::size_t, MarkWords, const AnchorBytes*,
                              const unsigned char*, std::size_t);

// The function for a number of anchors, so that each keeps its vectors in
// registers.
MarkFunction markFunction(std::size_t anchors) {
  // The processor is asked once, at the first call, and the answer kept.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  // The anchor count is the index, so both tables need an entry for each count from 0 to
  // kMaxAnchors; raising that limit means lengthening them.
  static constexpr MarkFunction kAvx2[] = {markAvx2<0>, markAvx2<1>, markAvx2<2>, markAvx2<3>,
                                           markAvx2<4>};
  static constexpr MarkFunction kSse2[] = {markSse2<0>, markSse2<1>, markSse2<2>, markSse2<3>,
                                           markSse2<4>};
  return avx2 ? kAvx2[anchors] : kSse2[anchors];
}

#endif  // QTALLY_MARKS_X86

}  // namespace

ByteMarker::ByteMarker(std::span<const Anchor> anchors, std::span<const unsigned char> quietLeads) {
  // The mark step sizes its arrays by these limits and picks its function by the anchor count, so
  // callers must keep within them in builds without asserts as well.
  assert(anchors.size() <= kMaxAnchors && quietLeads.size() <= kMaxQuietLeads);
  for (const Anchor& a : anchors) {
    assert(!a.head.empty() && a.head.size() <= kMaxHead && a.offset <= kMaxOffset);
    anchors_[anchorCount_++] = a;
  }
  for (unsigned char lead : quietLeads) quietLeads_[quietCount_++] = lead;
}

void ByteMarker::mark(const char* data, std::size_t words, MarkWords out) const {
#if defined(QTALLY_MARKS_X86)
  // Zeroed, so that places beyond the end of a short head keep headUsed false and match anything.
  AnchorBytes bytes[kMaxAnchors] = {};
  for (std::size_t j = 0; j < anchorCount_; ++j) {
    const Anchor& a = anchors_[j];
    for (std::size_t k = 0; k < a.head.size(); ++k) {
      bytes[j].head[k] = a.head[k];
      bytes[j].headUsed[k] = true;
    }
    bytes[j].offset = a.offset;
    bytes[j].low = static_cast<char>(a.low);
    bytes[j].high = static_cast<char>(a.high);
  }
  markFunction(anchorCount_)(data, words, out, bytes, quietLeads_.data(), quietCount_);
#else
  markPortably(data, words, out);
#endif
}

void ByteMarker::markPortably(const char* data, std::size_t words, MarkWords out) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t boundary = 0;
    std::uint64_t irregular = 0;
    std::uint64_t event = 0;
    std::uint64_t quiet = 0;
    for (std::size_t i = 0; i < kBytesPerMarkWord; ++i) {
      const std::size_t at = w * kBytesPerMarkWord + i;
      const unsigned char c = bytes[at];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (c == kComma || c == kCr) boundary |= bit;
      // At the first byte of the block this reads data[-1], just as the vector bodies do.
      const unsigned char before = *(bytes + at - 1);
      if (c == kQuote || c == kNul || c == kCtrlZ || (c == kLf && before != kCr)) irregular |= bit;
      for (std::size_t j = 0; j < anchorCount_; ++j) {
        // Since each byte is tested, an anchor near the end of the block looks at bytes after it.
        if (anchorMatches(anchors_[j], bytes + at)) event |= bit;
      }
      for (std::size_t k = 0; k < quietCount_; ++k) {
        if (c == quietLeads_[k]) quiet |= bit;
      }
    }
    out.boundary[w] = boundary;
    out.irregular[w] = irregular;
    // The vector bodies begin their event mask with the irregular bits; here they join at the end,
    // with the same result.
    out.event[w] = event | irregular;
    out.quiet[w] = quiet;
  }
}

}  // namespace qtally
