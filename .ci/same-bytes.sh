#!/usr/bin/env bash
# Runs the example board with the x86-64 build (build/default/qtally) and
# with another build on the same log and date, and fails unless their
# bulletins, screen bytes and messages are the same bytes (cmp), and unless
# the bulletins list that day's downloads (so the other build took the same
# today):
#
#   .ci/same-bytes.sh LABEL DATE LOG PRELOAD COMMAND...
#
# DATE is "YYYY-MM-DD HH:MM:SS"; LOG is "example" (examples/make-callers-log.sh
# on DATE) or "larger" (that log with its today's calls 3000 times more).
# PRELOAD is the LD_PRELOAD that fixes the date for COMMAND (the faketime
# library of the machine it runs as, and the time64 shim where it needs
# one); COMMAND starts the other build's qtally in the board directory.
set -euo pipefail
cd "$(dirname "$0")/.."

label=$1 date=$2 log=$3 preload=$4
shift 4
work=$(mktemp -d "${TMPDIR:-/tmp}/qtally-same-bytes.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ ! -x build/default/qtally ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target qtally
fi

# The faketime library leaves a semaphore and a shared-memory object named
# after a process that ends without its exit handlers; the next process of
# that number then fails at start. Those of processes gone are removed.
clear_faketime_leftovers() {
  local leftover
  for leftover in /dev/shm/faketime_shm_* /dev/shm/sem.faketime_sem_*; do
    [ -e "$leftover" ] || continue
    [ -d "/proc/${leftover##*_}" ] || rm -f "$leftover"
  done
}

# NO_FAKE_STAT: Wine would take its prefix for out of date with the files'
# times faked; FAKETIME_DONT_FAKE_MONOTONIC: Wine's server times waits by it.
faked() {
  local with=$1
  shift
  clear_faketime_leftovers
  env LD_PRELOAD="$with" FAKETIME="@$date" NO_FAKE_STAT=1 FAKETIME_DONT_FAKE_MONOTONIC=1 "$@"
}

host_faketime=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
faked "$host_faketime" examples/make-callers-log.sh >"$work/day.log"
case $log in
  example) cp "$work/day.log" "$work/CALLERS.LOG" ;;
  larger)
    # The example log with its today's calls 3000 times more: about 2 MiB,
    # and counts in the thousands.
    today=$(faked "$host_faketime" date +%m/%d/%y)
    awk -v today="$today" 'index($0, "Connected at") && index($0, today) { on = 1 } on' \
      "$work/day.log" >"$work/today.log"
    { cat "$work/day.log"; for _ in $(seq 3000); do cat "$work/today.log"; done; } \
      >"$work/CALLERS.LOG"
    ;;
  *) echo "$0: no log '$log'" >&2; exit 2 ;;
esac

for side in x86-64 other; do
  mkdir "$work/$side"
  cp examples/board/qtally.cfg "$work/CALLERS.LOG" "$work/$side/"
done
x86_status=0
(cd "$work/x86-64" && faked "$host_faketime" "$OLDPWD/build/default/qtally" \
  >"$work/x86-64.screen" 2>"$work/x86-64.errors" </dev/null) || x86_status=$?
other_status=0
(cd "$work/other" && faked "$preload" "$@" >"$work/other.screen" 2>"$work/other.errors" \
  </dev/null) || other_status=$?

same=true
if [ "$x86_status" -ne 0 ] || [ "$other_status" -ne 0 ]; then
  echo "$label: exit status $x86_status on x86-64, $other_status here" >&2
  cat "$work/x86-64.errors" "$work/other.errors" >&2
  same=false
fi
for what in screen errors; do
  cmp "$work/x86-64.$what" "$work/other.$what" || same=false
done
if [ "$(cd "$work/x86-64" && ls)" != "$(cd "$work/other" && ls)" ]; then
  echo "$label: the files left differ" >&2
  same=false
fi
for name in TODAY.ANS TODAY.BUL; do
  cmp "$work/x86-64/$name" "$work/other/$name" || same=false
done
# The day's downloads are listed (the example log's today has DOOM19S.ZIP
# the most), not the box of a day without any.
if ! grep -aq 'DOOM19S.ZIP' "$work/other/TODAY.BUL" || grep -aq 'No Downloads' "$work/other/TODAY.BUL"; then
  echo "$label: the bulletin does not list the downloads of $date" >&2
  same=false
fi
$same
echo "$label ($log log, $date): the bytes of the x86-64 build" \
  "($(wc -c <"$work/other/TODAY.ANS") + $(wc -c <"$work/other/TODAY.BUL") bulletin bytes," \
  "$(wc -c <"$work/other.screen") screen bytes)"
