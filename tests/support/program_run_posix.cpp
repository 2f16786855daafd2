#include "support/program_run.h"

#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace qtally {
namespace {

// The test's environment with `changes` applied, as NAME=VALUE strings.
std::vector<std::string> childEnvironment(
    const std::vector<std::pair<std::string, std::string>>& changes) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals == nullptr) continue;
    variables[std::string(*entry, static_cast<std::size_t>(equals - *entry))] = equals + 1;
  }
  for (const auto& [name, value] : changes) variables[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// In the child between fork and exec: only async-signal-safe calls. Sends
// the errno of the step that failed, with the step, down `report`.
[[noreturn]] void failInChild(int report, char step) {
  const int error = errno;
  char message[1 + sizeof error];
  message[0] = step;
  std::memcpy(message + 1, &error, sizeof error);
  [[maybe_unused]] const ssize_t ignored = ::write(report, message, sizeof message);
  ::_exit(127);
}

void redirect(int report, const char* path, int flags, int target, char step) {
  const int fd = ::open(path, flags, 0644);
  if (fd < 0 || ::dup2(fd, target) < 0) failInChild(report, step);
  // A test started with the descriptor closed gets it back from the open.
  if (fd != target) ::close(fd);
}

std::string startFailure(const ProgramStart& start, char step, int error) {
  const char* what = "run";
  std::string path = start.program.string();
  switch (step) {
    case 'd':
      what = "enter";
      path = start.directory.string();
      break;
    case 'i':
      what = "open for input";
      path = start.input.string();
      break;
    case 'o':
      what = "create for output";
      path = start.output.string();
      break;
    case 'e':
      what = "create for errors";
      path = start.errors.string();
      break;
    default:
      break;
  }
  return std::string("cannot ") + what + " " + path + ": " + std::strerror(error);
}

}  // namespace

std::filesystem::path nullDevice() { return "/dev/null"; }

bool startsHaveTheirOwnClock() { return true; }

bool dateIsFixed(std::string_view) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(QTALLY_FAKETIME_LIBRARY, ignored);
}

std::vector<std::pair<std::string, std::string>> fixedDateEnvironment(std::string_view now) {
  // A sanitizer build would refuse to start with a library preloaded ahead
  // of its runtime; the test's own sanitizer options are kept.
  const char* preload = std::getenv("LD_PRELOAD");
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asanOptions = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
  asanOptions += "verify_asan_link_order=0";
  std::string preloads = QTALLY_FAKETIME_LIBRARY;
  // The 64-bit time calls of a 32-bit build: after the library they fall
  // back on.
  if (*QTALLY_TIME64_SHIM != '\0') preloads += std::string(":") + QTALLY_TIME64_SHIM;
  if (preload != nullptr && *preload != '\0') preloads += std::string(":") + preload;
  std::string fakeNow = "@";  // appended to: GCC 12 at -O3 warns falsely of "@" + a string
  fakeNow += now;
  return {{"LD_PRELOAD", preloads}, {"FAKETIME", fakeNow}, {"ASAN_OPTIONS", asanOptions}};
}

namespace {

// Starts the program; answers its pid, or -1 with `end.startFailure` set.
int startProgram(const ProgramStart& start, ProgramEnd& end) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> argumentStrings{start.program.string()};
  argumentStrings.insert(argumentStrings.end(), start.arguments.begin(), start.arguments.end());
  std::vector<std::string> environmentStrings = childEnvironment(start.environment);
  const std::vector<char*> argv = pointers(argumentStrings);
  const std::vector<char*> envp = pointers(environmentStrings);
  const std::string program = start.program.string();
  const std::string directory = start.directory.string();
  const std::string input = start.input.string();
  const std::string output = start.output.string();
  const std::string errors = start.errors.string();

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    end.startFailure = std::string("cannot make a pipe: ") + std::strerror(errno);
    return -1;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    end.startFailure = std::string("cannot fork: ") + std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }
  if (pid == 0) {
    ::close(report[0]);
    if (::chdir(directory.c_str()) != 0) failInChild(report[1], 'd');
    redirect(report[1], input.c_str(), O_RDONLY, STDIN_FILENO, 'i');
    redirect(report[1], output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO, 'o');
    redirect(report[1], errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO, 'e');
    ::execve(program.c_str(), argv.data(), envp.data());
    failInChild(report[1], 'x');
  }
  ::close(report[1]);
  // The pipe closes at the exec, or carries why the start failed.
  char message[1 + sizeof(int)];
  ssize_t got;
  do {
    got = ::read(report[0], message, sizeof message);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof message)) {
    int error;
    std::memcpy(&error, message + 1, sizeof error);
    end.startFailure = startFailure(start, message[0], error);
  }
  return pid;
}

long long steadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The preloaded date library keeps a semaphore and a shared memory object
// named after the process, and removes them only on a normal exit: a
// program that ends with _exit (as an interrupted run does) or is killed
// leaves them, and a later program given the same process number then
// fails to start. They are removed while the number is still the ended
// child's, before it is reaped.
void removeDateLibraryObjects(pid_t pid) {
  const std::string number = std::to_string(pid);
  ::sem_unlink(("/faketime_sem_" + number).c_str());
  ::shm_unlink(("/faketime_shm_" + number).c_str());
}

// Reaps the ended child `pid`.
void reap(pid_t pid, int& raw) {
  removeDateLibraryObjects(pid);
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
}

// Waits for `pid` until `deadline`, then kills it.
void waitForProgram(int pid, long long deadline, ProgramEnd& end) {
  int raw = 0;
  while (true) {
    siginfo_t info{};
    const int done = ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT);
    if (done < 0 && errno != EINTR) return;
    if (done == 0 && info.si_pid == pid) break;
    if (steadyMilliseconds() >= deadline) {
      ::kill(pid, SIGKILL);
      while (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
      }
      reap(pid, raw);
      end.timedOut = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reap(pid, raw);
  if (WIFEXITED(raw) && end.startFailure.empty()) end.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) end.signal = WTERMSIG(raw);
}

}  // namespace

ProgramEnd runProgram(const ProgramStart& start) {
  StartedProgram program(start);
  return program.wait();
}

StartedProgram::StartedProgram(const ProgramStart& start) : timeoutSeconds_(start.timeoutSeconds) {
  process_ = startProgram(start, end_);
  deadline_ = steadyMilliseconds() + 1000LL * timeoutSeconds_;
}

StartedProgram::~StartedProgram() {
  if (process_ < 0 || waited_) return;
  ::kill(static_cast<pid_t>(process_), SIGKILL);
  wait();
}

void StartedProgram::sendSignal(int number) {
  if (process_ >= 0 && !waited_) ::kill(static_cast<pid_t>(process_), number);
}

ProgramEnd StartedProgram::wait() {
  if (process_ >= 0 && !waited_) waitForProgram(static_cast<int>(process_), deadline_, end_);
  waited_ = true;
  return end_;
}

}  // namespace qtally
