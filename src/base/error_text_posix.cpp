#include <cstring>
#include <string>

#include "base/failure.h"

namespace qtally {

std::string errorText(int error) {
  // strerror is not thread-safe, but the program is one thread.
  return std::strerror(error);
}

}  // namespace qtally
