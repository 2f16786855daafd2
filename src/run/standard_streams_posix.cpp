/*
 * Asks isatty about each stream; a failed call counts as no.
 */
#include <unistd.h>

#include "run/standard_streams.h"

namespace qtally {

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace qtally
