#include "base/failure.h"

#include <utility>

namespace qtally {

std::string Failure::message() const {
  if (reason.empty()) return what;
  return what + ": " + reason;
}

void fail(std::string what, std::string reason) {
  throw Failure{std::move(what), std::move(reason)};
}

void failWithError(std::string what, int error) { fail(std::move(what), errorText(error)); }

std::string quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace qtally
