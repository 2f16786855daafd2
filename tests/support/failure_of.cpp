/*
 * Runs an operation and turns the Failure it throws into text a test can compare.
 */
#include "support/failure_of.h"

#include "base/failure.h"

namespace qtally {

std::string failureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "no failure";
}

}  // namespace qtally
