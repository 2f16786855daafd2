#ifndef QTALLY_RUN_WINDOWS_CONSOLE_H_
#define QTALLY_RUN_WINDOWS_CONSOLE_H_

namespace qtally {

// Makes the Windows console take the terminal console's bytes as a Linux
// terminal does, for as long as it lives. Standard output and error are put
// into binary mode, so that no LF becomes CR LF and the screen bytes and the
// message line are those of Linux. When standard output is a console, that
// console is also made to act on the ECMA-48 sequences
// (ENABLE_VIRTUAL_TERMINAL_PROCESSING) and to show bytes in code page 437;
// its earlier mode and code page are put back when this is destroyed.
// Everything written to standard output must be flushed before that.
class WindowsConsoleMode {
 public:
  WindowsConsoleMode();
  ~WindowsConsoleMode();

  WindowsConsoleMode(const WindowsConsoleMode&) = delete;
  WindowsConsoleMode& operator=(const WindowsConsoleMode&) = delete;

  // True when standard output is a console and its mode was changed.
  bool changedConsole() const { return console_ != nullptr; }

 private:
  void* console_ = nullptr;  // the console's output handle, when changed
  unsigned long savedMode_ = 0;
  unsigned savedCodePage_ = 0;
};

}  // namespace qtally

#endif  // QTALLY_RUN_WINDOWS_CONSOLE_H_
