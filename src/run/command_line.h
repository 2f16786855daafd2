#ifndef QTALLY_RUN_COMMAND_LINE_H_
#define QTALLY_RUN_COMMAND_LINE_H_

#include <string>
#include <string_view>

namespace qtally {

// What the command line asks for. Timed events pass node numbers and the
// like, which must go on being ignored: only a command line of exactly one
// of the options is acted on, and one in which no argument begins with "--"
// is a normal run. Any other (a mistyped option, an option with more
// arguments) is refused before anything is drawn or touched.
enum class CommandLineAction {
  kRun,
  kHelp,     // --help or -h
  kVersion,  // --version
  kCheck,    // --check
  kRefuse,   // an argument beginning with "--" that is not the one option
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::kRun;
  // For kRefuse: the line for standard error, "qtally: unknown option
  // '--chek'; qtally --help lists the options" and its line end.
  std::string refusal;
};

// REQUIRES: argv[1] to argv[argc - 1] are texts (argv[0] is the program).
CommandLine readCommandLine(int argc, const char* const* argv);

// The exit status of a refused command line.
inline constexpr int kRefusedStatus = 2;

// What --help and -h print: at most 40 lines of at most 80 columns.
extern const std::string_view kHelpText;
// What --version prints: two lines.
extern const std::string_view kVersionText;

}  // namespace qtally

#endif  // QTALLY_RUN_COMMAND_LINE_H_
