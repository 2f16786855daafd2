#ifndef QTALLY_RUN_WINDOWS_CONSOLE_H_
#define QTALLY_RUN_WINDOWS_CONSOLE_H_

namespace qtally {

// Makes the Windows console take the terminal console's bytes as a Linux
// terminal does, for as long as it lives. Standard output and error are put
// into binary mode, so that no LF becomes CR LF and the screen bytes and the
// message line are those of Linux. When standard output is a console, that
// console is also made to act on the ECMA-48 sequences
// (ENABLE_VIRTUAL_TERMINAL_PROCESSING) and to show bytes in code page 437;
// its earlier mode and code page are put back when this is destroyed, or at
// once when Ctrl-C, Ctrl-Break or the closing of the console window ends the
// run (the handler of Windows that ends the process runs after that).
// Everything written to standard output must be flushed before the end. One
// at a time.
class WindowsConsoleMode {
 public:
  WindowsConsoleMode();
  ~WindowsConsoleMode();

  WindowsConsoleMode(const WindowsConsoleMode&) = delete;
  WindowsConsoleMode& operator=(const WindowsConsoleMode&) = delete;

  // True when standard output is a console and its mode was changed.
  bool changedConsole() const { return changed_; }

  // Puts the console's mode and code page back now, if this run changed
  // them and they are not back yet: for the handler of interrupts, which
  // ends the process itself. Safe in any thread.
  static void putBackNow();

 private:
  bool changed_ = false;
};

}  // namespace qtally

#endif  // QTALLY_RUN_WINDOWS_CONSOLE_H_
