#ifndef QTALLY_RUN_STANDARD_STREAMS_H_
#define QTALLY_RUN_STANDARD_STREAMS_H_

namespace qtally {

// Whether standard output, and standard error, are a terminal (on Windows a
// console) rather than a file, a pipe or another device. One implementation
// per system (standard_streams_posix.cpp).
bool standardOutputIsTerminal();
bool standardErrorIsTerminal();

}  // namespace qtally

#endif  // QTALLY_RUN_STANDARD_STREAMS_H_
