#include "support/callers_log.h"

namespace qtally {

std::string connectLine(std::string_view speed, std::string_view date) {
  std::string line = "Connected at ";
  line += speed;
  line += "  ";
  line += date;
  const std::size_t width = speed.size() == 4 ? 39 : 40;
  line += std::string(width - 8 - 6, ' ');
  line += "Caller\r\n";
  return line;
}

std::string downloadLine(std::string_view name) {
  return "   Downloaded file: " + std::string(name) + " (Zmodem)\r\n";
}

}  // namespace qtally
