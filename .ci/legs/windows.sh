#!/usr/bin/env bash
# The Windows leg: qtally.exe cross-built with MinGW-w64, every test run
# under Wine (the end-to-end tests included), the release zip made, and the
# example board run with the zip's qtally.exe and with the Linux build on the
# same log and date: their bulletins, screen bytes and messages must be the
# same bytes.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Under Wine the randomised and large-data tests take fewer seeds, sizes
# and thread counts (tests/support/test_size.h).
export QTALLY_TEST_SIZE=small

.ci/ensure-packages.sh cmake ninja-build g++ googletest g++-mingw-w64-x86-64-posix wine64 faketime \
  groff-base bsdutils

# Debian 12 keeps Wine's 64-bit loader out of PATH.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64)

# A Wine prefix of the leg's own, without Mono and Gecko. Wine's services
# are started first and kept running for the whole leg: started by a test
# instead, test discovery would time out on them, and under faketime they
# would hold the pipes of the faked run open.
export WINEPREFIX="${QTALLY_WINEPREFIX:-$PWD/build/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d "${TMPDIR:-/tmp}/qtally-windows-leg.XXXXXX")
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$WINEPREFIX"
wineserver -p
"$wine" wineboot -i >/dev/null 2>&1

.ci/build-googletest.sh cmake/toolchains/x86_64-w64-mingw32.cmake build/googletest-mingw
cmake --workflow --preset windows

# Wine gives a program a console only when it runs on a terminal: the
# console tests once more, on one, where they must run rather than skip.
script -qec "$wine build/windows/tests/qtally_run_tests.exe --gtest_color=no \
  --gtest_filter='WindowsConsoleModeTest.*'" /dev/null </dev/null >"$work/console.out"
# The console draws what it is given again, with sequences of its own.
console_text=$(sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/console.out" | tr -d ' \r\n')
if [[ "$console_text" != *"[PASSED]"* || "$console_text" == *"[PASSED]0tests"* ||
  "$console_text" == *FAILED* || "$console_text" == *SKIPPED* ]]; then
  echo "the console tests did not all run and pass on a terminal:" >&2
  cat -v "$work/console.out" >&2
  exit 1
fi
echo "console tests on a terminal: passed"

# Ctrl-C typed on that console while qtally.exe scans a log of 4 GiB: the
# run ends at once with 130 and one line, the earlier bulletins as they
# were, no replacement file left.
interrupted="$work/interrupted-board"
mkdir "$interrupted"
cp examples/board/qtally.cfg "$interrupted/"
truncate -s 4G "$interrupted/CALLERS.LOG"
printf 'earlier ANSI' >"$interrupted/TODAY.ANS"
printf 'earlier mono' >"$interrupted/TODAY.BUL"
interrupt_status=0
(sleep 3; printf '\003'; sleep 5) |
  (cd "$interrupted" && script -qec "$wine $OLDPWD/build/windows/qtally.exe 2>../interrupted.err" \
    /dev/null >/dev/null) || interrupt_status=$?
if [ "$interrupt_status" -ne 130 ] ||
  [ "$(cat "$work/interrupted.err")" != "qtally: interrupted by SIGINT" ] ||
  [ "$(cat "$interrupted/TODAY.ANS")" != "earlier ANSI" ] ||
  [ "$(cat "$interrupted/TODAY.BUL")" != "earlier mono" ] ||
  ls "$interrupted" | grep -q qtally-new; then
  echo "Ctrl-C on a console: exit status $interrupt_status, errors:" >&2
  cat "$work/interrupted.err" >&2
  ls -la "$interrupted" >&2
  exit 1
fi
echo "Ctrl-C on a console: qtally.exe ended with 130 and the line, the bulletins kept"

# The example board, on the Linux build and on the zip's qtally.exe. The log
# and the date are the same for both.
if [ ! -x build/default/qtally ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target qtally
fi
now='2026-12-23 12:00:00'
# The date library leaves a semaphore and a shared-memory object named
# after a process that ends without its exit handlers (Wine's processes of
# the tests above, killed with the server), and the faketime wrapper then
# fails at start when it gets the same process number: "sem_open: File
# exists". Those of processes no longer running are removed before each use.
faked() {
  local leftover
  for leftover in /dev/shm/faketime_shm_* /dev/shm/sem.faketime_sem_*; do
    [ -e "$leftover" ] || continue
    [ -d "/proc/${leftover##*_}" ] || rm -f "$leftover"
  done
  faketime "$now" "$@"
}
(cd "$work" && cmake -E tar xf "$OLDPWD/build/windows/qtally-1.1-win64.zip")
windows_board="$work/qtally-1.1-win64/example-board"
linux_board="$work/linux-board"
mkdir "$linux_board"
cp examples/board/qtally.cfg "$linux_board/"
faked examples/make-callers-log.sh >"$linux_board/CALLERS.LOG"
cp "$linux_board/CALLERS.LOG" "$windows_board/CALLERS.LOG"
cmp examples/board/qtally.cfg "$windows_board/qtally.cfg"

linux_status=0
(cd "$linux_board" &&
  faked "$OLDPWD/build/default/qtally" >"$work/linux.screen" 2>"$work/linux.errors" \
    </dev/null) || linux_status=$?
windows_status=0
# NO_FAKE_STAT: with the files' times faked, Wine would remake its prefix;
# FAKETIME_DONT_FAKE_MONOTONIC: Wine's server times waits by that clock.
(cd "$windows_board" &&
  NO_FAKE_STAT=1 FAKETIME_DONT_FAKE_MONOTONIC=1 faked "$wine" ../qtally.exe \
    >"$work/windows.screen" \
    2>"$work/windows.errors" </dev/null) || windows_status=$?

same=true
if [ "$linux_status" -ne 0 ] || [ "$windows_status" -ne 0 ]; then
  echo "example board: exit status $linux_status on Linux, $windows_status on Windows" >&2
  cat "$work/linux.errors" "$work/windows.errors" >&2
  same=false
fi
for what in screen errors; do
  if ! cmp "$work/linux.$what" "$work/windows.$what"; then
    echo "example board: the $what bytes differ" >&2
    same=false
  fi
done
if [ "$(cd "$linux_board" && ls)" != "$(cd "$windows_board" && ls)" ]; then
  echo "example board: the files left differ: $(cd "$linux_board" && ls) / $(cd "$windows_board" && ls)" >&2
  same=false
fi
for name in TODAY.ANS TODAY.BUL; do
  if ! cmp "$linux_board/$name" "$windows_board/$name"; then
    echo "example board: $name differs" >&2
    same=false
  fi
done
$same
echo "example board: qtally.exe wrote the bulletins and screen bytes of the Linux build" \
  "($(wc -c <"$windows_board/TODAY.ANS") + $(wc -c <"$windows_board/TODAY.BUL") bulletin bytes," \
  "$(wc -c <"$work/windows.screen") screen bytes)"
