#include <iostream>

#include "check/check_report.h"
#include "files/system_file_system.h"
#include "run/command_line.h"
#include "run/interrupts.h"
#include "run/run_driver.h"
#include "run/standard_streams.h"
#include "run/system_clock.h"
#include "run/terminal_console.h"

namespace {

// Prints one of the fixed texts; a standard output that takes no more (a
// full disk) fails with the usual one line.
int printText(std::string_view text) {
  std::cout << text;
  std::cout.flush();
  if (std::cout) return 0;
  std::cerr << "qtally: cannot write to standard output\n";
  return 1;
}

}  // namespace

// The console of Windows is set up for the program's output; a terminal
// takes the bytes as they are.
#ifdef _WIN32
#include "run/windows_console.h"
using ConsoleMode = qtally::WindowsConsoleMode;
#else
struct ConsoleMode {};
#endif

// qtally reads no settings but qtally.cfg in the current directory; an
// argument list with no argument beginning with "--" is ignored. See
// qtally(1).
int main(int argc, char** argv) {
  [[maybe_unused]] ConsoleMode consoleMode;
  std::ios::sync_with_stdio(false);
  qtally::SystemFileSystem fs;
  qtally::SystemClock clock;
  const qtally::CommandLine commandLine = qtally::readCommandLine(argc, argv);
  switch (commandLine.action) {
    case qtally::CommandLineAction::kRefuse:
      std::cerr << commandLine.refusal;
      std::cerr.flush();
      return qtally::kRefusedStatus;
    case qtally::CommandLineAction::kHelp:
      return printText(qtally::kHelpText);
    case qtally::CommandLineAction::kVersion:
      return printText(qtally::kVersionText);
    case qtally::CommandLineAction::kCheck:
      return qtally::runCheck(fs, clock, std::cout, std::cerr);
    case qtally::CommandLineAction::kRun:
      break;
  }
  // Only a run draws on the terminal, and has its state to put back. Set
  // after the console's mode: on Windows the handler gives the terminal back
  // while the console still acts on the sequences, then puts the console
  // back.
  qtally::RunOutputs outputs;
  outputs.screenIsTerminal = qtally::standardOutputIsTerminal();
  outputs.errorsAreTerminal = qtally::standardErrorIsTerminal();
  qtally::endRunOnInterrupts(outputs.screenIsTerminal ? qtally::kTerminalRestoreAndLineEnd
                                                      : qtally::kTerminalRestore);
  int status;
  {
    qtally::TerminalConsole console(std::cout);
    qtally::RunDriver driver(fs, console, clock, std::cerr, outputs);
    status = driver.run();
  }
  // Everything drawn reaches the console before its mode is put back.
  std::cout.flush();
  return status;
}
