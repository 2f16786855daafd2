#include <iostream>

#include "run/run_driver.h"
#include "run/system_clock.h"
#include "run/terminal_console.h"

// The machine's own file system and console setup; everything else is the
// same on every system.
#ifdef _WIN32
#include "files/windows_file_system.h"
#include "run/windows_console.h"
using SystemFileSystem = qtally::WindowsFileSystem;
using ConsoleMode = qtally::WindowsConsoleMode;
#else
#include "files/posix_file_system.h"
using SystemFileSystem = qtally::PosixFileSystem;
struct ConsoleMode {};  // a terminal takes the bytes as they are
#endif

// qtally takes no arguments and reads no settings but qtally.cfg in the
// current directory; see qtally(1).
int main() {
  [[maybe_unused]] ConsoleMode consoleMode;
  std::ios::sync_with_stdio(false);
  SystemFileSystem fs;
  qtally::SystemClock clock;
  int status;
  {
    qtally::TerminalConsole console(std::cout);
    qtally::RunDriver driver(fs, console, clock, std::cerr);
    status = driver.run();
  }
  // Everything drawn reaches the console before its mode is put back.
  std::cout.flush();
  return status;
}
