/*
 * Builds the text of a callers log in memory, line by line. busyLog strings together connectLine
 * and downloadLine, choosing file names with a small generator that starts from a fixed seed, so
 * equal arguments give equal text.
 */
#include "support/callers_log.h"

#include <string>

namespace qtally {

std::string connectLine(std::string_view speed, std::string_view date) {
  std::string line = "Connected at ";
  line += speed;
  line += "  ";
  line += date;
  // The 8 is the date's length and the 6 that of "Caller", so the column holds only for
  // eight-character dates. Speed "2400" gets 39 - 14 = 25 spaces; a speed of other than four
  // characters gets 26.
  const std::size_t width = speed.size() == 4 ? 39 : 40;
  line += std::string(width - 8 - 6, ' ');
  line += "Caller\r\n";
  return line;
}

std::string downloadLine(std::string_view name) {
  return "   Downloaded file: " + std::string(name) + " (Zmodem)\r\n";
}

std::string busyLog(int callsPerDay, std::string_view yesterday, std::string_view today) {
  std::string log;
  // The seed carries over from call to call and day to day. Unsigned arithmetic wraps without
  // undefined behaviour; the first step gives 1103527590, whose upper part 16838 % 400 makes
  // F38.ZIP.
  unsigned seed = 1;
  for (const std::string_view date : {yesterday, today}) {
    for (int call = 0; call < callsPerDay; ++call) {
      log += connectLine("2400", date);
      for (int i = 0; i < 5; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Built by appending: GCC 12 at -O3 warns falsely of "F" + a string.
        std::string name = "F";
        name += std::to_string((seed >> 16) % 400);
        name += ".ZIP";
        log += downloadLine(name);
      }
    }
  }
  return log;
}

}  // namespace qtally
