#include <ctime>

#include "run/system_clock.h"

namespace qtally {

CivilDate SystemClock::today() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_s is the C runtime's reentrant form of localtime.
  if (localtime_s(&local, &now) != 0) return CivilDate{1970, 1, 1};
  return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace qtally
