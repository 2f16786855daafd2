#include <iostream>

#include "files/posix_file_system.h"
#include "run/interrupts.h"
#include "run/run_driver.h"
#include "run/system_clock.h"
#include "run/terminal_console.h"

// qtally takes no arguments and reads no settings but qtally.cfg in the
// current directory; see qtally(1).
int main() {
  qtally::endRunOnInterrupts(qtally::kTerminalRestore);
  std::ios::sync_with_stdio(false);
  qtally::PosixFileSystem fs;
  qtally::SystemClock clock;
  int status;
  {
    qtally::TerminalConsole console(std::cout);
    qtally::RunDriver driver(fs, console, clock, std::cerr);
    status = driver.run();
  }
  std::cout.flush();
  return status;
}
