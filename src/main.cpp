#include <iostream>

#include "files/system_file_system.h"
#include "run/interrupts.h"
#include "run/run_driver.h"
#include "run/system_clock.h"
#include "run/terminal_console.h"

// The console of Windows is set up for the run; a terminal takes the bytes
// as they are.
#ifdef _WIN32
#include "run/windows_console.h"
using ConsoleMode = qtally::WindowsConsoleMode;
#else
struct ConsoleMode {};
#endif

// qtally takes no arguments and reads no settings but qtally.cfg in the
// current directory; see qtally(1).
int main() {
  // On Windows the interrupts' handler, set after the console's mode, runs
  // first: it gives the terminal back while the console still acts on the
  // sequences, then puts the console back.
  [[maybe_unused]] ConsoleMode consoleMode;
  qtally::endRunOnInterrupts(qtally::kTerminalRestore);
  std::ios::sync_with_stdio(false);
  qtally::SystemFileSystem fs;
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
