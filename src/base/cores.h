#ifndef QTALLY_BASE_CORES_H_
#define QTALLY_BASE_CORES_H_

#include <cstddef>

namespace qtally {

// How many processors the process may run on (its affinity), at least 1.
std::size_t usableCores();

}  // namespace qtally

#endif  // QTALLY_BASE_CORES_H_
