/*
 * Counts the processors in the calling thread's affinity mask on Linux, falls back to the
 * hardware's count, and answers at least 1.
 */
#include <thread>

#include "base/cores.h"

#ifdef __linux__
#include <sched.h>
#endif

namespace qtally {

std::size_t usableCores() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

}  // namespace qtally
