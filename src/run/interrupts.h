#ifndef QTALLY_RUN_INTERRUPTS_H_
#define QTALLY_RUN_INTERRUPTS_H_

namespace qtally {

// Makes an interrupt (SIGINT from Ctrl-C, SIGTERM, SIGHUP when the terminal
// goes) end the run at once: the replacement bulletin being written, if any,
// is removed, so the earlier bulletin stays; `terminalRestore` goes to
// standard output; one line "qtally: interrupted by SIGINT" (SIGTERM,
// SIGHUP) goes to standard error and nothing else; and the process exits
// with status 128 + the signal's number, as a normal exit. Work files may
// stay (the next run's reset removes them); the lock on qtally.cfg goes with
// the process. Only what is safe in a signal handler is done there.
// A write to a pipe whose reader has gone (SIGPIPE) ends nothing: the write
// fails, and the run goes on. (Windows has no such signal.)
// REQUIRES: `terminalRestore` lives as long as the process (a literal).
void endRunOnInterrupts(const char* terminalRestore);

}  // namespace qtally

#endif  // QTALLY_RUN_INTERRUPTS_H_
