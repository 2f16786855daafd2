#include <windows.h>

#include "run/standard_streams.h"

namespace qtally {
namespace {

// A console answers for its mode; a file, a pipe and the NUL device do not
// (where _isatty takes NUL, a character device, for a terminal).
bool isConsole(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool standardOutputIsTerminal() { return isConsole(STD_OUTPUT_HANDLE); }

bool standardErrorIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

}  // namespace qtally
