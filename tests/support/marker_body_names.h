#ifndef QTALLY_TESTS_SUPPORT_MARKER_BODY_NAMES_H_
#define QTALLY_TESTS_SUPPORT_MARKER_BODY_NAMES_H_

#include <ostream>

#include "itemscan/byte_marker.h"

namespace qtally {

// How a test names a body of the byte marker it runs with.
inline void PrintTo(MarkerBody body, std::ostream* out) { *out << markerBodyName(body); }

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_MARKER_BODY_NAMES_H_
