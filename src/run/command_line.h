#ifndef QTALLY_RUN_COMMAND_LINE_H_
#define QTALLY_RUN_COMMAND_LINE_H_

#include <string_view>

namespace qtally {

// What the command line asks for. Timed events pass node numbers and the
// like, which must go on being ignored: only a command line of exactly one
// of the options is acted on, anything else is a normal run.
enum class CommandLineAction {
  kRun,
  kHelp,     // --help or -h
  kVersion,  // --version
  kCheck,    // --check
};

// REQUIRES: argv[1] to argv[argc - 1] are texts (argv[0] is the program).
CommandLineAction commandLineAction(int argc, const char* const* argv);

// What --help and -h print: at most 40 lines of at most 80 columns.
extern const std::string_view kHelpText;
// What --version prints: two lines.
extern const std::string_view kVersionText;

}  // namespace qtally

#endif  // QTALLY_RUN_COMMAND_LINE_H_
