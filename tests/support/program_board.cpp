/*
 * Runs the program under test in a board directory and collects what it printed and how it ended.
 * startFor puts together the command words, the fixed date, the variables set so far and the
 * redirections; run hands that to runProgram and reads the files back, while a test that starts
 * the program itself reads them through outputOf and errorsOf. The captured output lies in root(),
 * beside boardDir(), so files() does not list it. startFor copies the variables, so they must be
 * set before it is called.
 */
#include "support/program_board.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "support/program_run.h"

namespace qtally {
namespace {

// AddressSanitizer's note when a signal ends the program at a moment its
// runtime has no stack for the thread (while the process exits): its own
// false report, which it says of itself, not the program's words. The
// program's errors are compared without it; anything else stays.
std::string withoutSanitizerStackNote(std::string errors) {
  constexpr std::string_view kNote = "WARNING: ASan is ignoring requested __asan_handle_no_return";
  constexpr std::string_view kLast =
      "For details see https://github.com/google/sanitizers/issues/189\n";
  const std::size_t note = errors.find(kNote);
  if (note == std::string::npos) return errors;
  const std::size_t start = errors.rfind('\n', note);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  const std::size_t last = errors.find(kLast, note);
  // The note is cut only when its line opens with "==" and its closing line follows; otherwise the
  // text is returned unchanged. The cut runs from the start of that line through the closing
  // newline, leaving the lines around it whole.
  if (errors.compare(from, 2, "==") != 0 || last == std::string::npos) return errors;
  errors.erase(from, last + kLast.size() - from);
  return errors;
}

}  // namespace

std::filesystem::path ProgramBoard::program() {
  const char* chosen = std::getenv("QTALLY_TEST_BINARY");
  // A variable that is set but empty counts as not set.
  return chosen != nullptr && *chosen != '\0' ? chosen : QTALLY_BINARY;
}

std::vector<std::string> ProgramBoard::command() {
  // Emulator words, if there are any, come before the program; the list is never empty, which
  // startFor needs for words.front().
  std::vector<std::string> words{QTALLY_TEST_EMULATOR};
  words.push_back(program().string());
  return words;
}

bool ProgramBoard::canFixDate() { return dateIsFixed(kFakeNow); }

std::vector<std::pair<std::string, std::string>> ProgramBoard::fixedDateEnvironment() {
  // Qualified because the plain name would find this member, which takes no argument.
  return qtally::fixedDateEnvironment(kFakeNow);
}

ProgramBoard::ProgramBoard() {
  if (made()) std::filesystem::create_directory(boardDir());
}

void ProgramBoard::write(const std::string& name, std::string_view bytes) const {
  writeFile(boardDir() / name, bytes);
}

std::string ProgramBoard::read(const std::string& name) const {
  return readFile(boardDir() / name);
}

bool ProgramBoard::exists(const std::string& name) const {
  std::error_code ignored;
  // With the error code, a failed lookup answers false instead of throwing.
  return std::filesystem::exists(boardDir() / name, ignored);
}

std::vector<std::string> ProgramBoard::files() const { return fileNames(boardDir()); }

void ProgramBoard::setEnvironment(std::string name, std::string value) {
  environment_.emplace_back(std::move(name), std::move(value));
}

ProgramStart ProgramBoard::startFor(const std::string& tag,
                                    const std::vector<std::string>& arguments, int seconds) const {
  ProgramStart start;
  const std::vector<std::string> words = command();
  start.program = words.front();
  start.arguments.assign(words.begin() + 1, words.end());
  start.arguments.insert(start.arguments.end(), arguments.begin(), arguments.end());
  if (canFixDate()) start.environment = fixedDateEnvironment();
  // Added after the date settings because later entries replace earlier ones of the same name: a
  // test's own FAKETIME wins.
  start.environment.insert(start.environment.end(), environment_.begin(), environment_.end());
  start.directory = boardDir();
  start.input = nullDevice();
  start.output = root() / (tag + ".out");
  start.errors = root() / (tag + ".err");
  start.timeoutSeconds = seconds;
  return start;
}

std::string ProgramBoard::outputOf(const std::string& tag) const {
  return readFile(root() / (tag + ".out"));
}

std::string ProgramBoard::errorsOf(const std::string& tag) const {
  return withoutSanitizerStackNote(readFile(root() / (tag + ".err")));
}

ProgramBoard::Result ProgramBoard::run(const std::vector<std::string>& arguments,
                                       int seconds) const {
  ProgramStart start = startFor("screen", arguments, seconds);
  // Together with "screen.out" this takes two fixed names in root(), so a program started
  // meanwhile with the tag "screen" or "errors" would share a file with this run.
  start.errors = root() / "errors.out";

  const ProgramEnd end = runProgram(start);
  // These failures are not fatal: the function goes on, and the caller still gets a Result, with
  // status -1.
  if (!end.startFailure.empty()) ADD_FAILURE() << end.startFailure;
  if (end.timedOut) {
    ADD_FAILURE() << start.program << " had not ended after " << seconds
                  << " seconds and was killed";
  }
  Result result;
  result.status = end.status;
  result.errors = withoutSanitizerStackNote(readFile(start.errors));
  result.screen = readFile(start.output);
  std::error_code ignored;
  std::filesystem::remove(start.output, ignored);
  std::filesystem::remove(start.errors, ignored);
  return result;
}

void ProgramBoardTest::SetUp() {
  if (!ProgramBoard::canFixDate()) {
    // The skip returns from SetUp, so the check below runs only when the date can be fixed.
    GTEST_SKIP() << "faketime is not installed (Debian package faketime)";
  }
  ASSERT_TRUE(board_.made());
}

}  // namespace qtally
