/*
 * Builds and throws the program's failures, and turns those and standard exceptions into a Failure
 * value that a caller can print.
 */
#include "base/failure.h"

#include <exception>
#include <new>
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

std::optional<Failure> catchFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (Failure& f) {
    return std::move(f);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler must stand ahead of the general
    // one.
    return Failure{"out of memory", ""};
  } catch (const std::exception& e) {
    return Failure{"internal error", e.what()};
  }
  return std::nullopt;
}

}  // namespace qtally
