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

// A busy board's log of two days: `callsPerDay` calls on `yesterday`, then as
// many on `today`, each a 2400 connection and five downloads drawn among 400
// names (F0.ZIP to F399.ZIP), the same every time. About 250 bytes a call.
std::string busyLog(int callsPerDay, std::string_view yesterday, std::string_view today);

}  // namespace qtally

#endif  // QTALLY_TESTS_SUPPORT_CALLERS_LOG_H_
