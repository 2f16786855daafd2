#ifndef QTALLY_ITEMSCAN_BYTE_MARKER_X86_H_
#define QTALLY_ITEMSCAN_BYTE_MARKER_X86_H_

// The vector bodies of the byte marker on x86-64 (byte_marker_x86.cpp).

#include <cstddef>

#include "itemscan/byte_marker.h"
#include "itemscan/mark_bits.h"

#if defined(__x86_64__)
#define QTALLY_MARKS_X86 1

namespace qtally {

using MarkBody = std::size_t (*)(const char* data, std::size_t words, Marks out, EventWordList list,
                                 const AnchorBytes* anchors);

// Whether the processor has the instructions of `body`, one of kSse2,
// kAvx2 and kAvx512.
bool x86CanRun(MarkerBody body);
// That body for `anchors` anchors (all of them one head byte and one byte
// value at each offset when `exact`). REQUIRES: x86CanRun(body).
MarkBody x86MarkBody(MarkerBody body, std::size_t anchors, bool exact);

}  // namespace qtally

#endif  // x86-64

#endif  // QTALLY_ITEMSCAN_BYTE_MARKER_X86_H_
