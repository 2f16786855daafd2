#include "run/windows_console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace qtally {
namespace {

// The code page of the status screen's bytes (box characters, blocks).
constexpr UINT kScreenCodePage = 437;

}  // namespace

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
  SetConsoleOutputCP(kScreenCodePage);
  console_ = output;
  savedMode_ = mode;
  savedCodePage_ = codePage;
}

WindowsConsoleMode::~WindowsConsoleMode() {
  if (console_ == nullptr) return;
  SetConsoleOutputCP(savedCodePage_);
  SetConsoleMode(static_cast<HANDLE>(console_), savedMode_);
}

}  // namespace qtally
