#!/usr/bin/env bash
# Runs qtally on the example board with a callers log made for today, then
# shows the ANSI bulletin in this terminal as a caller would see it.
#   examples/run-example.sh [path/to/qtally]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
qtally=$(realpath "${1:-$here/../build/default/qtally}")
board=$here/board

"$here/make-callers-log.sh" > "$board/CALLERS.LOG"
cd "$board"
status=0
"$qtally" || status=$?
if [ $status -ne 0 ]; then
  echo "qtally ended with exit status $status" >&2
  exit $status
fi
if [ -t 0 ]; then
  printf '\nqtally wrote TODAY.BUL and TODAY.ANS in %s. Press Enter to see TODAY.ANS.' "$board"
  read -r _
else
  sleep 1
fi
# The bulletin clears the screen with ESC[2J, which leaves the cursor where
# it was on xterm and tmux (a caller's terminal homes it): home it first, so
# the bulletin is drawn from the top row. The bulletins are code page 437;
# show them in this terminal's UTF-8.
printf '\033[H'
iconv -f CP437 -t UTF-8 TODAY.ANS
printf '\n'
