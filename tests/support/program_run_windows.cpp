#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <cwchar>
#include <map>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "files/windows_file_system.h"
#include "support/program_run.h"

namespace qtally {
namespace {

// `argument` quoted for the command line, as the C runtime's parser reads
// it back: backslashes are doubled only before a double quote.
std::wstring quoted(const std::wstring& argument) {
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, L'\\');
  return result + L"\"";
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), length);
  return result;
}

// Windows compares the names of environment variables without case.
struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
  }
};

// The test's environment with `changes` applied, as a block for
// CreateProcessW: NAME=VALUE strings, each ended by a NUL, and a NUL.
std::wstring childEnvironment(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::map<std::wstring, std::wstring, NoCase> variables;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // Entries such as "=C:=C:\dir" keep the current directory of a drive.
    const std::size_t equals = text.find(L'=', 1);
    if (equals == std::wstring_view::npos) continue;
    variables[std::wstring(text.substr(0, equals))] = std::wstring(text.substr(equals + 1));
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changes) variables[wide(name)] = wide(value);
  std::wstring result;
  for (const auto& [name, value] : variables) {
    result += name + L"=" + value;
    result += L'\0';
  }
  result += L'\0';
  return result;
}

// A handle the child inherits, closed in the test when it goes.
class InheritedHandle {
 public:
  InheritedHandle(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    handle_ = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    error_ = handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  }
  ~InheritedHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  InheritedHandle(const InheritedHandle&) = delete;
  InheritedHandle& operator=(const InheritedHandle&) = delete;

  HANDLE get() const { return handle_; }
  // "" when it opened, else why not.
  std::string failure(const char* what, const std::filesystem::path& path) const {
    if (error_ == 0) return {};
    return std::string("cannot ") + what + " " + path.string() + ": " +
           errorText(errnoForWindowsError(error_));
  }

 private:
  HANDLE handle_;
  DWORD error_;
};

}  // namespace

std::filesystem::path nullDevice() { return "NUL"; }

namespace {

// Starts the program; answers its process handle, or nullptr with
// `end.startFailure` set.
HANDLE startProgram(const ProgramStart& start, ProgramEnd& end) {
  const InheritedHandle input(start.input, GENERIC_READ, OPEN_EXISTING);
  const InheritedHandle output(start.output, GENERIC_WRITE, CREATE_ALWAYS);
  const InheritedHandle errors(start.errors, GENERIC_WRITE, CREATE_ALWAYS);
  for (const std::string& failure : {input.failure("open for input", start.input),
                                     output.failure("create for output", start.output),
                                     errors.failure("create for errors", start.errors)}) {
    if (!failure.empty()) {
      end.startFailure = failure;
      return nullptr;
    }
  }
  std::wstring commandLine = quoted(start.program.wstring());
  for (const std::string& argument : start.arguments) commandLine += L" " + quoted(wide(argument));
  std::wstring environment = childEnvironment(start.environment);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = errors.get();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(start.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT, environment.data(), start.directory.c_str(),
                      &startup, &process)) {
    end.startFailure = "cannot run " + start.program.string() + " in " + start.directory.string() +
                       ": " + errorText(errnoForWindowsError(GetLastError()));
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

long long steadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

HANDLE processOf(std::intptr_t process) { return reinterpret_cast<HANDLE>(process); }

}  // namespace

ProgramEnd runProgram(const ProgramStart& start) {
  StartedProgram program(start);
  return program.wait();
}

StartedProgram::StartedProgram(const ProgramStart& start) : timeoutSeconds_(start.timeoutSeconds) {
  if (HANDLE process = startProgram(start, end_))
    process_ = reinterpret_cast<std::intptr_t>(process);
  deadline_ = steadyMilliseconds() + 1000LL * timeoutSeconds_;
}

StartedProgram::~StartedProgram() {
  if (process_ == -1) return;
  if (!waited_) {
    TerminateProcess(processOf(process_), 1);
    WaitForSingleObject(processOf(process_), INFINITE);
  }
  CloseHandle(processOf(process_));
}

void StartedProgram::sendSignal(int number) {
  // Windows has no signals to send to a program: it is ended as a signal
  // would end it on Linux, with the status a shell shows for that.
  if (process_ != -1 && !waited_) TerminateProcess(processOf(process_), 128 + number);
}

ProgramEnd StartedProgram::wait() {
  if (process_ == -1 || waited_) return end_;
  waited_ = true;
  const long long left = deadline_ - steadyMilliseconds();
  const DWORD waited =
      WaitForSingleObject(processOf(process_), left > 0 ? static_cast<DWORD>(left) : 0);
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(processOf(process_), 1);
    WaitForSingleObject(processOf(process_), INFINITE);
    end_.timedOut = true;
    return end_;
  }
  DWORD code = 0;
  if (GetExitCodeProcess(processOf(process_), &code)) end_.status = static_cast<int>(code);
  return end_;
}

bool startsHaveTheirOwnClock() { return false; }

bool dateIsFixed(std::string_view now) {
  // A program that Wine starts from the tests runs in the same Linux
  // process tree and sees the tests' own date: the date is fixed when the
  // tests themselves run under faketime (the run tests' emulator does that).
  const std::time_t time = std::time(nullptr);
  std::tm local{};
  if (localtime_s(&local, &time) != 0) return false;
  char today[16];
  const std::size_t length = std::strftime(today, sizeof today, "%Y-%m-%d", &local);
  return now.substr(0, length) == std::string_view(today, length);
}

std::vector<std::pair<std::string, std::string>> fixedDateEnvironment(std::string_view) {
  return {};
}

}  // namespace qtally
