#ifndef QTALLY_ITEMSCAN_BYTE_MARKER_X86_H_
#define QTALLY_ITEMSCAN_BYTE_MARKER_X86_H_

// The vector bodies of the byte marker on x86-64 (byte_marker_x86.cpp).

#include <cstddef>

#include "itemscan/byte_marker.h"
#include "itemscan/mark_bits.h"

#if defined(__x86_64__)
#define QTALLY_MARKS_X86 1

namespace qtally {

// An anchor as the vector code tests it: each byte of the head repeated
// across the lanes, with a mask that makes the missing ones match anything,
// and the byte ranges further on (0 to 255 at offset 0 when there is none).
// So every anchor is tested the same way, with no branch in the loop.
struct AnchorBytes {
  char head[ByteMarker::kMaxHead];
  char any[ByteMarker::kMaxHead];  // -1 where the head has no byte
  std::size_t offset;
  char low;
  char high;
  std::size_t nextOffset;
  char nextLow;
  char nextHigh;
};

using MarkBody = std::size_t (*)(const char* data, std::size_t words, Marks out, EventWordList list,
                                 const AnchorBytes* anchors);

// The body for `anchors` anchors (all of them exact, one head byte and one
// byte value at each offset, when `exact`): AVX2 where the processor has it
// and not `narrow`, else SSE2.
MarkBody x86MarkBody(std::size_t anchors, bool exact, bool narrow);

}  // namespace qtally

#endif  // __x86_64__

#endif  // QTALLY_ITEMSCAN_BYTE_MARKER_X86_H_
