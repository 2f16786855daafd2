#ifndef QTALLY_BASE_FAILURE_H_
#define QTALLY_BASE_FAILURE_H_

#include <string>

namespace qtally {

// The one failure of a run: what failed (the operation and the file, such as
// "cannot open 'file1.dat'") and why (the system's reason, such as
// "No such file or directory"). Made where the failure is found and thrown;
// only the run driver catches it, runs the end-of-run step and reports it.
struct Failure {
  std::string what;
  std::string reason;

  // "what: reason", or just "what" when there is no reason.
  std::string message() const;
};

// Throws a Failure with the given parts.
[[noreturn]] void fail(std::string what, std::string reason = {});

// Throws a Failure whose reason is the system's text for `error` (an errno).
[[noreturn]] void failWithError(std::string what, int error);

// `path` in single quotes, as every message shows a path, so that an empty
// path or a trailing space can be seen: 'CALLERS.LOG '.
std::string quoted(const std::string& path);

// The system's text for an errno value.
std::string errorText(int error);

}  // namespace qtally

#endif  // QTALLY_BASE_FAILURE_H_
