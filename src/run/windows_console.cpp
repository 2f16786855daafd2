#include "run/windows_console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

namespace qtally {
namespace {

// The code page of the status screen's bytes (box characters, blocks).
constexpr UINT kScreenCodePage = 437;

// What the console had before the run. Kept outside the mode object, since
// the console's control handler may run in a thread of its own while the
// object goes away.
HANDLE savedConsole = nullptr;
DWORD savedMode = 0;
UINT savedCodePage = 0;
// Set while the console's mode and code page are the run's.
std::atomic<bool> changed{false};

// Puts the console back, once, whichever thread comes first.
void putConsoleBack() {
  if (!changed.exchange(false)) return;
  SetConsoleOutputCP(savedCodePage);
  SetConsoleMode(savedConsole, savedMode);
}

// Called on Ctrl-C, Ctrl-Break and the closing of the window; the handler
// called after it (by default: the end of the process) ends the run.
BOOL WINAPI onConsoleControl(DWORD) {
  putConsoleBack();
  return FALSE;
}

}  // namespace

void WindowsConsoleMode::putBackNow() { putConsoleBack(); }

WindowsConsoleMode::WindowsConsoleMode() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output == nullptr || output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) {
    return;  // a file or a pipe: it takes the bytes as they are
  }
  const UINT codePage = GetConsoleOutputCP();
  if (!SetConsoleMode(output,
                      mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return;  // a console too old for the sequences; it shows what it can
  }
  savedConsole = output;
  savedMode = mode;
  savedCodePage = codePage;
  changed = true;
  changed_ = true;
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
  SetConsoleOutputCP(kScreenCodePage);
}

WindowsConsoleMode::~WindowsConsoleMode() {
  if (!changed_) return;
  SetConsoleCtrlHandler(onConsoleControl, FALSE);
  putConsoleBack();
}

}  // namespace qtally
