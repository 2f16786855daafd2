#ifndef QTALLY_TESTS_CHECK_PROGRAM_RUNNER_H_
#define QTALLY_TESTS_CHECK_PROGRAM_RUNNER_H_

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qtally {

// Runs the built program with the arguments given, without a shell, in a
// directory, with the date fixed by faketime and no input.
struct ProgramOutput {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out;
  std::string errors;
};

inline bool haveFaketime() { return std::system("command -v faketime >/dev/null 2>&1") == 0; }

inline std::string slurpFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline ProgramOutput runProgram(const std::filesystem::path& directory,
                                const std::filesystem::path& outputs,
                                const std::vector<std::string>& arguments,
                                const char* now = "2026-12-23 12:00:00") {
  const std::filesystem::path outPath = outputs / "out.txt";
  const std::filesystem::path errPath = outputs / "err.txt";
  std::vector<std::string> argv = {"faketime", now, QTALLY_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProgramOutput result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A sanitizer build would refuse to start with faketime preloaded.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int raw = 0;
  if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  result.out = slurpFile(outPath);
  result.errors = slurpFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

}  // namespace qtally

#endif  // QTALLY_TESTS_CHECK_PROGRAM_RUNNER_H_
