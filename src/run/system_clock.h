#ifndef QTALLY_RUN_SYSTEM_CLOCK_H_
#define QTALLY_RUN_SYSTEM_CLOCK_H_

#include "base/civil_date.h"

namespace qtally {

// The machine's local date, read through the C library at every call.
class SystemClock : public Clock {
 public:
  CivilDate today() const override;
};

}  // namespace qtally

#endif  // QTALLY_RUN_SYSTEM_CLOCK_H_
