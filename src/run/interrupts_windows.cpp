#include <windows.h>

#include "run/interrupts.h"

// Windows has no SIGHUP or SIGTERM to catch: Ctrl-C and Ctrl-Break come
// as console events, and the closing of the console window as a third. A
// run ends on them as on SIGINT and SIGHUP elsewhere, with the same line
// and the same exit status, so that a timed event reads both systems alike.

namespace qtally {
namespace {

constexpr int kSigInt = 2;
constexpr int kSigHup = 1;

const char* restoreBytes = "";

void writeAll(DWORD handle, const char* bytes) {
  HANDLE out = GetStdHandle(handle);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return;
  DWORD length = 0;
  while (bytes[length] != '\0') ++length;
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(out, bytes, length, &written, nullptr) || written == 0) return;
    bytes += written;
    length -= written;
  }
}

BOOL WINAPI endRun(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  const bool closed = event == CTRL_CLOSE_EVENT;
  if (!interrupt && !closed) return FALSE;
  writeAll(STD_OUTPUT_HANDLE, restoreBytes);
  writeAll(STD_ERROR_HANDLE,
           interrupt ? "qtally: interrupted by SIGINT\n" : "qtally: interrupted by SIGHUP\n");
  ExitProcess(128 + (interrupt ? kSigInt : kSigHup));
}

}  // namespace

void endRunOnInterrupts(const char* terminalRestore) {
  restoreBytes = terminalRestore;
  SetConsoleCtrlHandler(endRun, TRUE);
}

}  // namespace qtally
