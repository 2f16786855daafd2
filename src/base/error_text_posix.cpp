#include <cstring>
#include <mutex>
#include <string>

#include "base/failure.h"

namespace qtally {

std::string errorText(int error) {
  // strerror's text may be overwritten by another thread's call (the scan
  // reads the log on several), so calls take turns and copy it.
  static std::mutex turn;
  const std::lock_guard<std::mutex> hold(turn);
  return std::strerror(error);
}

}  // namespace qtally
