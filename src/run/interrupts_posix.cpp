/*
 * Installs one handler for three signals, which removes the unfinished bulletin, restores the
 * terminal, names the signal and ends the process. One table drives both the installation and the
 * choice of message.
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/posix_file_system.h"
#include "run/interrupts.h"

namespace qtally {
namespace {

struct Interrupt {
  int signal;
  const char* message;
};

constexpr Interrupt kInterrupts[] = {
    {SIGINT, "qtally: interrupted by SIGINT\n"},
    {SIGTERM, "qtally: interrupted by SIGTERM\n"},
    {SIGHUP, "qtally: interrupted by SIGHUP\n"},
};

const char* restoreBytes = "";

void writeAll(int fd, const char* bytes) {
  std::size_t left = std::strlen(bytes);
  while (left > 0) {
    const ssize_t n = ::write(fd, bytes, left);
    if (n < 0) {
      // A signal that broke in before a byte was written is no failure, so the same bytes are
      // tried again.
      if (errno == EINTR) continue;
      return;  // nowhere to say more
    }
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Ends with _exit, which runs no destructors and flushes no stdio buffers, as neither may be done
// in a signal handler. SIGINT, number 2, gives status 130.
void endRun(int signal) {
  PosixFileSystem::removeUnfinishedSibling();
  writeAll(STDOUT_FILENO, restoreBytes);
  for (const Interrupt& interrupt : kInterrupts) {
    if (interrupt.signal == signal) writeAll(STDERR_FILENO, interrupt.message);
  }
  ::_exit(128 + signal);
}

}  // namespace

void endRunOnInterrupts(const char* terminalRestore) {
  // Set before a handler is installed, since a signal may arrive at once.
  restoreBytes = terminalRestore;
  struct sigaction action = {};
  action.sa_handler = endRun;
  // One interrupt ends the run; the others wait until it has.
  sigemptyset(&action.sa_mask);
  for (const Interrupt& interrupt : kInterrupts) sigaddset(&action.sa_mask, interrupt.signal);
  for (const Interrupt& interrupt : kInterrupts) sigaction(interrupt.signal, &action, nullptr);
  // `qtally | head -c 10` killed the run, with no bulletin and no word.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace qtally
