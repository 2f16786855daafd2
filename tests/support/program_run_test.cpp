// The harness that starts programs for the tests: what it passes, what it
// redirects, and that it ends a program that does not end. Runs programs of
// the system (coreutils) rather than qtally, so that each property shows
// alone.

#include "support/program_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/program_board.h"
#include "support/temporary_directory.h"

namespace qtally {
namespace {

// Sets an environment variable of the test for the life of the object.
class ScopedVariable {
 public:
  // Keeps `name` as a pointer, so it must outlive the object, as a string literal does. The old
  // value is copied, because setenv may invalidate what getenv returned.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedVariable() {
    // A variable that was unset is unset again; one that was set to an empty string gets that
    // empty value back.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// GoogleTest makes a new fixture for each test, so a change to `environment_` or `timeout_` lasts
// for one test and reaches the runs made after it.
class ProgramRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.made()); }

  // Runs `program` in the temporary directory with `input` as its input.
  ProgramEnd run(const std::string& program, std::vector<std::string> arguments,
                 const std::string& input = "") {
    writeFile(dir_.path() / "input", input);
    ProgramStart start;
    start.program = program;
    start.arguments = std::move(arguments);
    start.environment = environment_;
    start.directory = dir_.path();
    start.input = dir_.path() / "input";
    start.output = dir_.path() / "output";
    start.errors = dir_.path() / "errors";
    start.timeoutSeconds = timeout_;
    return runProgram(start);
  }
  std::string output() const { return readFile(dir_.path() / "output"); }
  std::string errors() const { return readFile(dir_.path() / "errors"); }

  TemporaryDirectory dir_;
  std::vector<std::pair<std::string, std::string>> environment_;
  int timeout_ = 60;
};

TEST_F(ProgramRunTest, ArgumentsReachTheProgramAsTheyAreWithNoShellBetween) {
  // A shell would expand `$HOME` and `*` and end the command at `;`. As echo puts one space
  // between arguments, the double space shows that the first one stayed whole.
  const ProgramEnd end = run("/bin/echo", {"two  spaces", "$HOME", "*", "a;b"});
  EXPECT_EQ(end.startFailure, "");
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(output(), "two  spaces $HOME * a;b\n");
}

TEST_F(ProgramRunTest, InputOutputErrorsAndStatusAreThoseOfTheProgram) {
  EXPECT_EQ(run("/bin/cat", {}, "line one\r\nline two").status, 0);
  EXPECT_EQ(output(), "line one\r\nline two");
  const ProgramEnd failed = run("/bin/ls", {"no such file"});
  EXPECT_EQ(failed.status, 2);
  EXPECT_NE(errors().find("no such file"), std::string::npos) << errors();
  // Empty although cat wrote to the same file just before: the second start truncated it.
  EXPECT_EQ(output(), "");
}

TEST_F(ProgramRunTest, TheProgramRunsInTheDirectoryGiven) {
  // With -P pwd prints the path free of symbolic links, so the expected path has to be canonical
  // too, or a temporary directory behind a link would not match.
  EXPECT_EQ(run("/bin/pwd", {"-P"}).status, 0);
  EXPECT_EQ(output(), std::filesystem::canonical(dir_.path()).string() + "\n");
}

TEST_F(ProgramRunTest, TheEnvironmentIsTheTestsWithTheChangesGiven) {
  ScopedVariable kept("QTALLY_KEPT", "kept");
  ScopedVariable replaced("QTALLY_REPLACED", "before");
  environment_ = {{"QTALLY_REPLACED", "after"}, {"QTALLY_ADDED", "a=b"}};
  EXPECT_EQ(run("/usr/bin/env", {}).status, 0);
  // The newline put in front lets the first variable that env prints match a search for "\nNAME="
  // as well.
  const std::string variables = "\n" + output();
  EXPECT_NE(variables.find("\nQTALLY_KEPT=kept\n"), std::string::npos) << variables;
  EXPECT_NE(variables.find("\nQTALLY_REPLACED=after\n"), std::string::npos) << variables;
  EXPECT_EQ(variables.find("QTALLY_REPLACED=before"), std::string::npos) << variables;
  EXPECT_NE(variables.find("\nQTALLY_ADDED=a=b\n"), std::string::npos) << variables;
}

TEST_F(ProgramRunTest, AProgramThatDoesNotEndIsKilledAtTheTimeout) {
  timeout_ = 1;
  const ProgramEnd end = run("/bin/sleep", {"600"});
  EXPECT_TRUE(end.timedOut);
  // A run that is killed at the timeout gets no exit status, so the initial -1 stays.
  EXPECT_EQ(end.status, -1);
}

TEST_F(ProgramRunTest, AProgramThatCannotBeStartedIsNamed) {
  // The fork succeeds and only the execve fails: the child sends its errno up the pipe and exits
  // with 127. That 127 is not passed on as a status, because `startFailure` is set by then.
  const ProgramEnd end = run((dir_.path() / "missing").string(), {});
  EXPECT_EQ(end.startFailure,
            "cannot run " + (dir_.path() / "missing").string() + ": No such file or directory");
  EXPECT_EQ(end.status, -1);
  EXPECT_FALSE(end.timedOut);
}

TEST(FixedDateEnvironmentTest, AddsToTheSanitizerOptionsOfTheTest) {
  ScopedVariable options("ASAN_OPTIONS", "detect_leaks=0");
  std::string asan;
  for (const auto& [name, value] : ProgramBoard::fixedDateEnvironment()) {
    if (name == "ASAN_OPTIONS") asan = value;
  }
  EXPECT_EQ(asan, "detect_leaks=0:verify_asan_link_order=0");
}

TEST(TemporaryDirectoryTest, LiesUnderTmpdirAndGoesWithEverythingInIt) {
  TemporaryDirectory base;
  ASSERT_TRUE(base.made());
  // Declared after `base`, so destroyed before it: TMPDIR has its old value again by the time the
  // directory it named is removed.
  ScopedVariable tmpdir("TMPDIR", base.path().c_str());
  std::filesystem::path made;
  {
    TemporaryDirectory dir("qtally-test-");
    ASSERT_TRUE(dir.made());
    made = dir.path();
    EXPECT_EQ(made.parent_path(), base.path());
    EXPECT_EQ(made.filename().string().rfind("qtally-test-", 0), 0u);
    // A file in a subdirectory makes the removal recurse; removing an empty directory would not
    // show that.
    std::filesystem::create_directory(made / "sub");
    writeFile(made / "sub" / "file", "x");
  }
  EXPECT_FALSE(std::filesystem::exists(made));
}

}  // namespace
}  // namespace qtally
