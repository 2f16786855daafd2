/*
 * Turns the arguments into one CommandLine value and holds the texts for --help and --version.
 * readCommandLine first tries the form with exactly one option, then walks all arguments for words
 * that begin with two dashes and builds a refusal from what it finds. Nothing is printed here and
 * the process is not ended: the caller acts on the answer.
 */
#include "run/command_line.h"

#include <string_view>
#include <utility>

#include "records/report_text.h"

namespace qtally {
namespace {

// -h is left out because it lacks the second dash: the loop below passes it over, so "-h 5" is a
// normal run, while -h alone prints the help.
constexpr std::string_view kOptions[] = {"--help", "--version", "--check"};
constexpr std::string_view kSeeHelp = "; qtally --help lists the options\n";

bool isKnownOption(std::string_view argument) {
  for (std::string_view option : kOptions) {
    if (argument == option) return true;
  }
  return false;
}

// An argument shorter than two characters is no error, since substr from 0 just gives what there
// is. A bare "--" does count as an option, and is refused as unknown.
bool looksLikeOption(std::string_view argument) { return argument.substr(0, 2) == "--"; }

}  // namespace

CommandLine readCommandLine(int argc, const char* const* argv) {
  // The program's name and one argument. A lone argument that matches none of the three falls
  // through to the loop, which refuses "--chek" and lets "5" run.
  if (argc == 2) {
    const std::string_view option = argv[1];
    if (option == "--help" || option == "-h") return {CommandLineAction::kHelp, {}};
    if (option == "--version") return {CommandLineAction::kVersion, {}};
    if (option == "--check") return {CommandLineAction::kCheck, {}};
  }
  // A sysop who tried "--dry-run" or "--check --quiet" must not get a real
  // run that rewrites the bulletins. A word of a timed event's command line
  // (a node number, /N1) never begins with two dashes, so those stay ignored.
  // The first unknown option is named; with none, the first known one.
  std::string_view known;
  // With "--check --quiet" the first pass keeps --check and the second refuses, naming --quiet.
  // With "--check 5" the loop ends with only --check kept, and the refusal says that it takes no
  // other arguments.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!looksLikeOption(argument)) continue;
    if (!isKnownOption(argument)) {
      std::string refusal = "qtally: unknown option ";
      refusal += quotedVisible(argument);
      refusal += kSeeHelp;
      return {CommandLineAction::kRefuse, std::move(refusal)};
    }
    // Empty stands for "none seen yet", which works because whatever is stored here begins with
    // two dashes. The view points into argv, so nothing is copied.
    if (known.empty()) known = argument;
  }
  if (known.empty()) return {CommandLineAction::kRun, {}};
  std::string refusal = "qtally: ";
  refusal += known;
  refusal += " takes no other arguments";
  refusal += kSeeHelp;
  return {CommandLineAction::kRefuse, std::move(refusal)};
}

// The header's extern declaration gives this constant external linkage, which a const at namespace
// scope would otherwise lack. Nothing ties the text to kOptions, so a new option must be added in
// both places.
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
    "Options (only as the one argument; arguments of which none begins with --,\n"
    "such as a node number, are ignored and the run is a normal one):\n"
    "  --check    read qtally.cfg and the callers log as a run would, and print\n"
    "             what the run would find and why; writes no file\n"
    "  --help, -h print this text\n"
    "  --version  print the version\n"
    "\n"
    "With standard output a file or a pipe the screen is drawn as on a terminal,\n"
    "the count of downloads once, at its end; a reader that goes away stops the\n"
    "drawing, not the run. A run that succeeds may write lines \"qtally: warning:\"\n"
    "on standard error, each saying what it saw and what to do.\n"
    "\n"
    "Exit status:\n"
    "  0  the bulletins were written; for --check, the log could be read\n"
    "  1  a failure, told in one line on standard error\n"
    "  2  an unknown option, or an option with other arguments: nothing is done\n"
    "\n"
    "Manual: man qtally (docs/qtally.1); the callers log: docs/callers_log.md.\n";

const std::string_view kVersionText =
    "qtally 1.1\n"
    "Copyright (C) 2026 the qtally developers. MIT License.\n";

}  // namespace qtally
