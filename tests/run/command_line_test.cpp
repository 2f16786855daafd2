// The command line: which argument lists are acted on, which are ignored,
// and which are refused, in memory and through the built program. A
// mistyped option ("--chek", "--dry-run") used to start a real run that
// rewrote the bulletins, silently.

#include "run/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run/board_run.h"
#include "support/callers_log.h"
#include "support/program_board.h"

namespace qtally {
namespace {

namespace fs = std::filesystem;

// The vector holds pointers into the strings of `arguments`, which stay alive until the call
// returns. "qtally" stands first as the program's own name, so an empty list reaches
// readCommandLine with a count of 1, not 0.
CommandLine read(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"qtally"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  return readCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The whole line with its newline, since the same string is compared with `refusal` in memory and
// with all that the program writes as errors. The option goes in as it is to be shown, so a caller
// escapes control bytes beforehand.
std::string unknown(const std::string& option) {
  return "qtally: unknown option '" + option + "'; qtally --help lists the options\n";
}
std::string alone(const std::string& option) {
  return "qtally: " + option + " takes no other arguments; qtally --help lists the options\n";
}

// One list and its exact refusal, used by the in-memory test and by the test of the built program,
// so that the two cannot drift apart.
struct RefusedCase {
  std::vector<std::string> arguments;
  std::string refusal;
  const char* why;
};

const std::vector<RefusedCase>& refusedCases() {
  // Some lists break two rules, and the text says which one wins: "--check --quiet" is refused for
  // "--quiet", not for "--check" having company. In the last case the argument holds the one byte
  // 0x1B, while the refusal holds the four characters \x1B.
  static const std::vector<RefusedCase> cases = {
      {{"--chek"}, unknown("--chek"), "a mistyped option"},
      {{"--dry-run"}, unknown("--dry-run"), "an option qtally does not have"},
      {{"--HELP"}, unknown("--HELP"), "options are spelt exactly"},
      {{"--"}, unknown("--"), "two dashes alone"},
      {{"--check", "--quiet"}, unknown("--quiet"), "an unknown option is named first"},
      {{"1", "--chek"}, unknown("--chek"), "an unknown option after a node number"},
      {{"--check", "--check"}, alone("--check"), "an option twice"},
      {{"--help", "1"}, alone("--help"), "a known option among other arguments"},
      {{"-h", "--version"}, alone("--version"), "the short help does not count as an option"},
      {{"--chek\x1b[2J"}, unknown("--chek\\x1B[2J"), "control bytes are shown, not sent"},
  };
  return cases;
}

// The short help counts only when it stands alone: with a "1" behind it, the next test expects an
// ordinary run.
TEST(CommandLineTest, EachOptionAloneIsActedOn) {
  EXPECT_EQ(read({"--help"}).action, CommandLineAction::kHelp);
  EXPECT_EQ(read({"-h"}).action, CommandLineAction::kHelp);
  EXPECT_EQ(read({"--version"}).action, CommandLineAction::kVersion);
  EXPECT_EQ(read({"--check"}).action, CommandLineAction::kCheck);
}

TEST(CommandLineTest, ArgumentListsWithoutALongOptionAreIgnored) {
  // Nothing here begins with two dashes: "-help" has one, and "a--b" has its pair inside the word.
  // The empty list and the empty argument must start a run too.
  const std::vector<std::vector<std::string>> kLists = {
      {}, {"1"}, {"/N1"}, {"-h", "1"}, {"-help"}, {""}, {"-"}, {"3", "-x", "a--b"},
  };
  for (const auto& arguments : kLists) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const CommandLine line = read(arguments);
    EXPECT_EQ(line.action, CommandLineAction::kRun);
    EXPECT_EQ(line.refusal, "");
  }
}

TEST(CommandLineTest, AnyOtherLongOptionIsRefusedWithOneLine) {
  for (const RefusedCase& c : refusedCases()) {
    SCOPED_TRACE(c.why);
    const CommandLine line = read(c.arguments);
    EXPECT_EQ(line.action, CommandLineAction::kRefuse);
    EXPECT_EQ(line.refusal, c.refusal);
  }
}

class CommandLineProgramTest : public ProgramBoardTest {
 protected:
  // Bulletins and a work file are already there, so a run started by mistake would show: it would
  // replace the bulletins and clear file5.dat away.
  void layOut() {
    board_.write("qtally.cfg", BoardRun::kConfig);
    board_.write(BoardRun::kLog, callWithDownloads(BoardRun::kToday, {"DOOM19S.ZIP"}));
    board_.write(BoardRun::kMono, BoardRun::kEarlierMono);
    board_.write(BoardRun::kAnsi, BoardRun::kEarlierAnsi);
    board_.write("file5.dat", "\"LEFT.OVER\",9\r\n");
  }
  // Every file of the board with its bytes and time of last change.
  std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot() const {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const std::string& name : board_.files()) {
      // The time is kept beside the bytes because a file rewritten with the same bytes would
      // otherwise look untouched.
      files[name] = {board_.read(name), fs::last_write_time(board_.boardDir() / name)};
    }
    return files;
  }
};

TEST_F(CommandLineProgramTest, ARefusedListExitsWithTwoTouchingNothingAndDrawingNothing) {
  layOut();
  // Taken once, before the first case, so every later comparison is with the board as laid out and
  // not with what an earlier case left.
  const auto before = snapshot();
  for (const RefusedCase& c : refusedCases()) {
    SCOPED_TRACE(c.why);
    const ProgramBoard::Result r = board_.run(c.arguments);
    EXPECT_EQ(r.status, kRefusedStatus);
    EXPECT_EQ(r.errors, c.refusal);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(snapshot(), before);
  }
}

}  // namespace
}  // namespace qtally
