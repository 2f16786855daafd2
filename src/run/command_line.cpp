#include "run/command_line.h"

#include <string_view>

namespace qtally {

CommandLineAction commandLineAction(int argc, const char* const* argv) {
  if (argc != 2) return CommandLineAction::kRun;
  const std::string_view option = argv[1];
  if (option == "--help" || option == "-h") return CommandLineAction::kHelp;
  if (option == "--version") return CommandLineAction::kVersion;
  if (option == "--check") return CommandLineAction::kCheck;
  return CommandLineAction::kRun;
}

const std::string_view kHelpText =
    "Usage: qtally [--check | --help | -h | --version]\n"
    "\n"
    "Writes the Today's Downloads bulletins of a bulletin-board system: scans the\n"
    "board's callers log for today's downloads, counts and ranks the file names,\n"
    "and writes a code page 437 bulletin and an ANSI colour bulletin, drawing a\n"
    "status screen meanwhile. Run it in the board's directory, from a timed event.\n"
    "\n"
    "qtally.cfg, in the current directory, five lines ended by CR LF:\n"
    "  1  free text, not used\n"
    "  2  free text, not used\n"
    "  3  the path of the callers log, read and never written\n"
    "  4  the path of the ANSI bulletin\n"
    "  5  the path of the mono (plain) bulletin\n"
    "\n"
    "Files written: the two bulletins, each replaced whole once complete, and the\n"
    "work files file1.dat to file5.dat in the current directory.\n"
    "\n"
    "Options (only as the one argument; any other arguments are ignored and the\n"
    "run is a normal one):\n"
    "  --check    read qtally.cfg and the callers log as a run would, and print\n"
    "             what the run would find and why; writes no file\n"
    "  --help, -h print this text\n"
    "  --version  print the version\n"
    "\n"
    "Exit status:\n"
    "  0  the bulletins were written; for --check, the log could be read\n"
    "  1  a failure, told in one line on standard error\n"
    "\n"
    "Manual: man qtally (docs/qtally.1); the callers log: docs/callers_log.md.\n";

const std::string_view kVersionText =
    "qtally 1.1\n"
    "Copyright (C) 2026 the qtally developers. MIT License.\n";

}  // namespace qtally
