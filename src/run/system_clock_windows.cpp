#include <ctime>

#include "run/system_clock.h"

namespace qtally {

CivilDate SystemClock::today() const {
  // The 64-bit forms by name: the time_t of a 32-bit build ends in January
  // 2038, and the C runtime has these since Windows XP.
  const __time64_t now = _time64(nullptr);
  std::tm local{};
  // _localtime64_s is the C runtime's reentrant form of localtime.
  if (_localtime64_s(&local, &now) != 0) return CivilDate{1970, 1, 1};
  return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace qtally
