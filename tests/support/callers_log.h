#ifndef QTALLY_TESTS_SUPPORT_CALLERS_LOG_H_
#define QTALLY_TESTS_SUPPORT_CALLERS_LOG_H_

#include <string>
#include <string_view>

namespace qtally {

// Lines of a made-up callers log, each ended by CR LF.

// A connection line whose date stands where the speed's tail width puts it:
// 39 characters from the end for four-digit speeds, 40 for five.
std::string connectLine(std::string_view speed, std::string_view date);

// "   Downloaded file: NAME (Zmodem)".
std::string downloadLine(std::string_view name);

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_CALLERS_LOG_H_
