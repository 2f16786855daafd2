#include "run/system_clock.h"

#include <ctime>

namespace qtally {

CivilDate SystemClock::today() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r is the reentrant form of localtime; tools that fix the date
  // for a test (faketime) act on time() below both.
  if (localtime_r(&now, &local) == nullptr) return CivilDate{1970, 1, 1};
  return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace qtally
