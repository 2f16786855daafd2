#ifndef QTALLY_RUN_TICK_WIDENER_H_
#define QTALLY_RUN_TICK_WIDENER_H_

#include <cstdint>

namespace qtally {

// A 32-bit count of milliseconds that wraps to 0 every 49.7 days (Windows
// XP's GetTickCount), widened to 64 bits by counting its wraps. Right as
// long as it is read at least once in every 49 days, and its readings come
// in order.
class TickWidener {
 public:
  std::uint64_t widen(std::uint32_t now) {
    if (now < last_) ++wraps_;
    last_ = now;
    return wraps_ << 32 | now;
  }

 private:
  std::uint32_t last_ = 0;
  std::uint64_t wraps_ = 0;
};

}  // namespace qtally

#endif  // QTALLY_RUN_TICK_WIDENER_H_
