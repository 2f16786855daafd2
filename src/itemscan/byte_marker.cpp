// The byte marker's portable body, and the choice of body: on x86-64 the
// vector bodies of byte_marker_x86.cpp, elsewhere the portable one.

#include "itemscan/byte_marker.h"

#include <cassert>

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

}  // namespace

ByteMarker::ByteMarker(std::span<const Anchor> anchors) {
  assert(anchors.size() <= kMaxAnchors);
  for (const Anchor& a : anchors) {
    assert(!a.head.empty() && a.head.size() <= kMaxHead && a.offset <= kMaxOffset &&
           a.nextOffset <= kMaxOffset);
    anchors_[anchorCount_++] = a;
    exact_ = exact_ && a.head.size() == 1 && a.offset != 0 && a.low == a.high &&
             a.nextOffset != 0 && a.nextLow == a.nextHigh;
  }
}

std::size_t ByteMarker::mark(const char* data, std::size_t words, Marks out,
                             EventWordList list) const {
  return markAs(false, data, words, out, list);
}

std::size_t ByteMarker::markNarrowly(const char* data, std::size_t words, Marks out,
                                     EventWordList list) const {
  return markAs(true, data, words, out, list);
}

std::size_t ByteMarker::markAs([[maybe_unused]] bool narrow, const char* data, std::size_t words,
                               Marks out, EventWordList list) const {
#if defined(QTALLY_MARKS_X86)
  AnchorBytes bytes[kMaxAnchors] = {};
  for (std::size_t j = 0; j < anchorCount_; ++j) {
    const Anchor& a = anchors_[j];
    for (std::size_t k = 0; k < kMaxHead; ++k) {
      bytes[j].head[k] = k < a.head.size() ? a.head[k] : 0;
      bytes[j].any[k] = k < a.head.size() ? 0 : -1;
    }
    bytes[j].offset = a.offset;
    bytes[j].low = static_cast<char>(a.offset != 0 ? a.low : 0);
    bytes[j].high = static_cast<char>(a.offset != 0 ? a.high : 255);
    bytes[j].nextOffset = a.nextOffset;
    bytes[j].nextLow = static_cast<char>(a.nextOffset != 0 ? a.nextLow : 0);
    bytes[j].nextHigh = static_cast<char>(a.nextOffset != 0 ? a.nextHigh : 255);
  }
  return x86MarkBody(anchorCount_, exact_, narrow)(data, words, out, list, bytes);
#else
  return markPortably(data, words, out, list);
#endif
}

std::size_t ByteMarker::markPortably(const char* data, std::size_t words, Marks out,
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
    out.boundary[w] = boundary;
    out.irregular[w] = irregular;
    out.event[w] = event | irregular;
    list.words[listed] = list.firstWord + static_cast<std::uint32_t>(w);
    listed += (event | irregular) != 0 ? 1 : 0;
  }
  return listed;
}

}  // namespace qtally
