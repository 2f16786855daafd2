#ifndef QTALLY_TESTS_SUPPORT_FAILURE_OF_H_
#define QTALLY_TESTS_SUPPORT_FAILURE_OF_H_

#include <functional>
#include <string>

namespace qtally {

// The message of the Failure that `operation` throws ("what: reason"), or
// "no failure" when it throws none. Other exceptions pass through.
std::string failureOf(const std::function<void()>& operation);

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_FAILURE_OF_H_
