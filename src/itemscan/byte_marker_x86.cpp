// The SSE2 and AVX2 bodies of the byte marker. Each is compiled for its
// instruction set alone (function target attributes), so the build needs
// no machine flags, and is chosen at run time.

#include "itemscan/byte_marker_x86.h"

#if defined(QTALLY_MARKS_X86)

#include <immintrin.h>

#include <cstdint>
#include <initializer_list>

#include "base/bytes.h"

namespace qtally {
namespace {

// x86-64 processors all have SSE2, 16 bytes per compare; most have AVX2, 32
// bytes, used when the processor has it. The two bodies make the same marks;
// the AVX2 one also finds the boundaries and the irregular bytes by a table lookup
// (which SSE2 lacks) and has a form of its own for the usual anchors. Each
// is made for every number of anchors, so that its vectors stay in
// registers.
template <std::size_t kAnchors>
std::size_t markSse2(const char* data, std::size_t words, Marks out, EventWordList list,
                     const AnchorBytes* anchors) {
  constexpr std::size_t kA = kAnchors > 0 ? kAnchors : 1;
  __m128i head[kA][ByteMarker::kMaxHead];
  __m128i any[kA][ByteMarker::kMaxHead];
  __m128i low[kA];
  __m128i high[kA];
  __m128i nextLow[kA];
  __m128i nextHigh[kA];
  for (std::size_t j = 0; j < kAnchors; ++j) {
    for (std::size_t k = 0; k < ByteMarker::kMaxHead; ++k) {
      head[j][k] = _mm_set1_epi8(anchors[j].head[k]);
      any[j][k] = _mm_set1_epi8(anchors[j].any[k]);
    }
    low[j] = _mm_set1_epi8(anchors[j].low);
    high[j] = _mm_set1_epi8(anchors[j].high);
    nextLow[j] = _mm_set1_epi8(anchors[j].nextLow);
    nextHigh[j] = _mm_set1_epi8(anchors[j].nextHigh);
  }
  const __m128i comma = _mm_set1_epi8(static_cast<char>(kComma));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i quote = _mm_set1_epi8(static_cast<char>(kQuote));
  const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(kCtrlZ));
  const __m128i nul = _mm_setzero_si128();
  const auto load = [](const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const auto bits = [](__m128i v) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(v)));
  };
  std::size_t listed = 0;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t boundary = 0;
    std::uint64_t irregular = 0;
    std::uint64_t event = 0;
    for (int part = 0; part < 4; ++part) {
      const char* p = data + w * kBytesPerMarkWord + part * 16;
      const __m128i v = load(p);
      const __m128i b = _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, cr));
      const __m128i strayLf =
          _mm_andnot_si128(_mm_cmpeq_epi8(load(p - 1), cr), _mm_cmpeq_epi8(v, lf));
      const __m128i irr =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, nul)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, ctrlZ), strayLf));
      __m128i e = irr;
      if constexpr (kAnchors > 0) {
        const __m128i next[ByteMarker::kMaxHead] = {v, load(p + 1), load(p + 2)};
        for (std::size_t j = 0; j < kAnchors; ++j) {
          __m128i m = _mm_cmpeq_epi8(v, head[j][0]);
          for (std::size_t k = 1; k < ByteMarker::kMaxHead; ++k) {
            m = _mm_and_si128(m, _mm_or_si128(_mm_cmpeq_epi8(next[k], head[j][k]), any[j][k]));
          }
          const __m128i f = load(p + anchors[j].offset);
          m = _mm_and_si128(m, _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(f, low[j]), high[j]), f));
          const __m128i g = load(p + anchors[j].nextOffset);
          m = _mm_and_si128(
              m, _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(g, nextLow[j]), nextHigh[j]), g));
          e = _mm_or_si128(e, m);
        }
      }
      const int shift = part * 16;
      boundary |= bits(b) << shift;
      irregular |= bits(irr) << shift;
      event |= bits(e) << shift;
    }
    out.boundary[w] = boundary;
    out.irregular[w] = irregular;
    out.event[w] = event;
    list.words[listed] = list.firstWord + static_cast<std::uint32_t>(w);
    listed += event != 0 ? 1 : 0;
  }
  return listed;
}

// A table by the low half of a byte for a few bytes whose low halves all
// differ: entry h holds the one of them whose low half is h, the others -1.
// Looking a byte up and comparing the entry with it tells whether it is one
// of them: a byte with its high bit set looks up 0, which it is not, and -1
// is met only by such a byte.
struct LowHalfTable {
  char entries[16];
};

constexpr LowHalfTable lowHalfTable(std::initializer_list<unsigned char> bytes) {
  LowHalfTable table{};
  for (char& entry : table.entries) entry = -1;
  for (const unsigned char b : bytes) table.entries[b & 15] = static_cast<char>(b);
  return table;
}

constexpr bool lowHalvesDiffer(std::initializer_list<unsigned char> bytes) {
  unsigned seen = 0;
  for (const unsigned char b : bytes) {
    if (b >= 0x80 || (seen >> (b & 15)) & 1) return false;
    seen |= 1u << (b & 15);
  }
  return true;
}

static_assert(lowHalvesDiffer({kQuote, kNul, kCtrlZ}));
static_assert(lowHalvesDiffer({kComma, kCr}));
constexpr LowHalfTable kIrregularBytes = lowHalfTable({kQuote, kNul, kCtrlZ});
constexpr LowHalfTable kBoundaryBytes = lowHalfTable({kComma, kCr});

__attribute__((target("avx2"), always_inline)) inline __m256i loadAvx2(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// The table in both halves of a vector, as the lookup takes it.
__attribute__((target("avx2"), always_inline)) inline __m256i tableAvx2(const LowHalfTable& t) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.entries)));
}
__attribute__((target("avx2"), always_inline)) inline std::uint64_t bitsAvx2(__m256i v) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(v)));
}

// kExact: every anchor is one head byte and one byte value at each offset,
// the usual case, tested with plain compares.
template <std::size_t kAnchors, bool kExact>
__attribute__((target("avx2"))) std::size_t markAvx2(const char* data, std::size_t words, Marks out,
                                                     EventWordList list,
                                                     const AnchorBytes* anchors) {
  constexpr std::size_t kA = kAnchors > 0 ? kAnchors : 1;
  __m256i head[kA][ByteMarker::kMaxHead];
  __m256i any[kA][ByteMarker::kMaxHead];
  __m256i low[kA];
  __m256i high[kA];
  __m256i nextLow[kA];
  __m256i nextHigh[kA];
  for (std::size_t j = 0; j < kAnchors; ++j) {
    for (std::size_t k = 0; k < ByteMarker::kMaxHead; ++k) {
      head[j][k] = _mm256_set1_epi8(anchors[j].head[k]);
      any[j][k] = _mm256_set1_epi8(anchors[j].any[k]);
    }
    low[j] = _mm256_set1_epi8(anchors[j].low);
    high[j] = _mm256_set1_epi8(anchors[j].high);
    nextLow[j] = _mm256_set1_epi8(anchors[j].nextLow);
    nextHigh[j] = _mm256_set1_epi8(anchors[j].nextHigh);
  }
  const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCr));
  const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLf));
  const __m256i irregularBytes = tableAvx2(kIrregularBytes);
  const __m256i boundaryBytes = tableAvx2(kBoundaryBytes);
  std::size_t listed = 0;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t boundary = 0;
    std::uint64_t irregular = 0;
    std::uint64_t event = 0;
    for (int part = 0; part < 2; ++part) {
      const char* p = data + w * kBytesPerMarkWord + part * 32;
      const __m256i v = loadAvx2(p);
      const __m256i b = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(boundaryBytes, v), v);
      const __m256i strayLf =
          _mm256_andnot_si256(_mm256_cmpeq_epi8(loadAvx2(p - 1), cr), _mm256_cmpeq_epi8(v, lf));
      const __m256i irr =
          _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(irregularBytes, v), v), strayLf);
      __m256i e = irr;
      if constexpr (kAnchors > 0) {
        for (std::size_t j = 0; j < kAnchors; ++j) {
          __m256i m = _mm256_cmpeq_epi8(v, head[j][0]);
          const __m256i f = loadAvx2(p + anchors[j].offset);
          const __m256i g = loadAvx2(p + anchors[j].nextOffset);
          if constexpr (kExact) {
            m = _mm256_and_si256(m, _mm256_cmpeq_epi8(f, low[j]));
            m = _mm256_and_si256(m, _mm256_cmpeq_epi8(g, nextLow[j]));
          } else {
            const __m256i next[ByteMarker::kMaxHead] = {v, loadAvx2(p + 1), loadAvx2(p + 2)};
            for (std::size_t k = 1; k < ByteMarker::kMaxHead; ++k) {
              m = _mm256_and_si256(
                  m, _mm256_or_si256(_mm256_cmpeq_epi8(next[k], head[j][k]), any[j][k]));
            }
            m = _mm256_and_si256(
                m, _mm256_cmpeq_epi8(_mm256_min_epu8(_mm256_max_epu8(f, low[j]), high[j]), f));
            m = _mm256_and_si256(
                m,
                _mm256_cmpeq_epi8(_mm256_min_epu8(_mm256_max_epu8(g, nextLow[j]), nextHigh[j]), g));
          }
          e = _mm256_or_si256(e, m);
        }
      }
      const int shift = part * 32;
      boundary |= bitsAvx2(b) << shift;
      irregular |= bitsAvx2(irr) << shift;
      event |= bitsAvx2(e) << shift;
    }
    out.boundary[w] = boundary;
    out.irregular[w] = irregular;
    out.event[w] = event;
    list.words[listed] = list.firstWord + static_cast<std::uint32_t>(w);
    listed += event != 0 ? 1 : 0;
  }
  return listed;
}

}  // namespace

// A function for each number of anchors, so that each keeps its vectors in
// registers.
MarkBody x86MarkBody(std::size_t anchors, bool exact, bool narrow) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  static constexpr MarkBody kAvx2[] = {markAvx2<0, false>, markAvx2<1, false>, markAvx2<2, false>,
                                       markAvx2<3, false>, markAvx2<4, false>};
  static constexpr MarkBody kAvx2Exact[] = {markAvx2<0, true>, markAvx2<1, true>, markAvx2<2, true>,
                                            markAvx2<3, true>, markAvx2<4, true>};
  static constexpr MarkBody kSse2[] = {markSse2<0>, markSse2<1>, markSse2<2>, markSse2<3>,
                                       markSse2<4>};
  if (narrow || !avx2) return kSse2[anchors];
  return exact ? kAvx2Exact[anchors] : kAvx2[anchors];
}

}  // namespace qtally

#endif  // QTALLY_MARKS_X86
