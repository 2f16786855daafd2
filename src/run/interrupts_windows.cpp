#include <stdlib.h>
#include <windows.h>

#include <cstring>

#include "files/windows_file_system.h"
#include "run/interrupts.h"
#include "run/windows_console.h"

namespace qtally {
namespace {

// Windows tells a console program of Ctrl-C, Ctrl-Break, the closing of its
// window and the end of the session instead of sending signals; each is
// named, and its exit status given, by the signal that does the same on
// Linux.
struct Interrupt {
  DWORD event;
  int signal;
  const char* message;
};

constexpr Interrupt kInterrupts[] = {
    {CTRL_C_EVENT, 2, "qtally: interrupted by SIGINT\n"},
    {CTRL_BREAK_EVENT, 2, "qtally: interrupted by SIGINT\n"},
    {CTRL_CLOSE_EVENT, 1, "qtally: interrupted by SIGHUP\n"},
    {CTRL_LOGOFF_EVENT, 15, "qtally: interrupted by SIGTERM\n"},
    {CTRL_SHUTDOWN_EVENT, 15, "qtally: interrupted by SIGTERM\n"},
};

const char* restoreBytes = "";

void writeAll(DWORD which, const char* bytes) {
  HANDLE out = GetStdHandle(which);
  std::size_t left = std::strlen(bytes);
  while (left > 0) {
    DWORD put = 0;
    if (!WriteFile(out, bytes, static_cast<DWORD>(left), &put, nullptr) || put == 0) return;
    bytes += put;
    left -= put;
  }
}

// Runs in a thread of its own; the process ends here.
BOOL WINAPI endRun(DWORD event) {
  for (const Interrupt& interrupt : kInterrupts) {
    if (interrupt.event != event) continue;
    WindowsFileSystem::removeUnfinishedSibling();
    // While the console still acts on the sequences.
    writeAll(STD_OUTPUT_HANDLE, restoreBytes);
    WindowsConsoleMode::putBackNow();
    writeAll(STD_ERROR_HANDLE, interrupt.message);
    _exit(128 + interrupt.signal);
  }
  return FALSE;
}

}  // namespace

void endRunOnInterrupts(const char* terminalRestore) {
  restoreBytes = terminalRestore;
  SetConsoleCtrlHandler(endRun, TRUE);
}

}  // namespace qtally
