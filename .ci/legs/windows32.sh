#!/usr/bin/env bash
# The 32-bit Windows leg: qtally.exe cross-built for x86 with MinGW-w64, for
# Windows XP SP3 and later. Every test runs under 32-bit Wine (a prefix with
# WINEARCH=win32), once as Wine comes and once with Wine reporting Windows
# XP; the .exe is checked to import nothing from KERNEL32 or msvcrt that XP
# SP3 lacks; the zip is made; and the zip's qtally.exe and the x86-64 Linux
# build give the same bytes for the example board and a larger log, today
# and on dates past 2038.
#
# Debian's i386 Wine calls __clock_gettime64 and __gettimeofday64, which the
# i386 faketime library lacks: the time64 shim (tests/support/time64_shim.c),
# built here with gcc-i686-linux-gnu, is preloaded after it. (Not
# gcc-multilib: installing it removes the other cross compilers.)
set -euo pipefail
cd "$(dirname "$0")/../.."
# Under Wine the randomised and large-data tests take fewer seeds, sizes
# and thread counts (tests/support/test_size.h).
export QTALLY_TEST_SIZE=small

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
.ci/ensure-packages.sh cmake ninja-build g++ googletest g++-mingw-w64-i686-posix wine wine32:i386 \
  libfaketime:i386 faketime gcc-i686-linux-gnu groff-base bsdutils binutils-mingw-w64-i686

wine=/usr/lib/wine/wine
[ -x "$wine" ] || wine=$(command -v wine)
build=build/windows32
shim=$PWD/$build/time64-shim/libqtally_time64.so
preload=/usr/lib/i386-linux-gnu/faketime/libfaketime.so.1:$shim
mkdir -p "$(dirname "$shim")"
i686-linux-gnu-gcc -shared -fPIC -O2 -Wall -Wextra -Werror -D_FILE_OFFSET_BITS=64 \
  -D_TIME_BITS=64 -o "$shim" tests/support/time64_shim.c -ldl

# Wine prefixes of the leg's own, without Mono and Gecko; Wine's services
# are started first and kept running (see windows.sh).
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d "${TMPDIR:-/tmp}/qtally-windows32-leg.XXXXXX")
cleanup() {
  for prefix in "$PWD/build/wine32" "$PWD/build/wine32-xp"; do
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
start_prefix() {
  export WINEPREFIX=$1
  mkdir -p "$WINEPREFIX"
  wineserver -k 2>/dev/null || true  # one left by an earlier run of the leg
  wineserver -p
  "$wine" wineboot -i >/dev/null 2>&1
}

# The tests may skip only where Wine lacks what they need: symbolic links,
# a full disk, a terminal of tmux, and a console of its own (the console
# tests run below, on one).
wine_lacks='FileSystemSeamTest\.(IdentityIsOneFileHoweverNamed|ResolveFollowsAChainOfLinksToTheLastName|RenameOverALinkReplacesTheLinkOpenFollowsIt)/Disk|WindowsConsoleModeTest\.|TerminalConsoleTmuxTest\.|RunLockProgramTest\.ALockHeldPastTheWaitFailsTheRunAndTouchesNothing|FullDiskTest\.|EndToEndTest\.AFullDiskUnderTheAnsiBulletinFailsWithoutTouchingTheMonoOne|BulletinLinksTest\.|BulletinGuardProgramTest\.ANamedPipeNeverHoldsTheRunUp|EndToEndTest\.AFailureWritingTheAnsiBulletinKeepsTheEarlierOne'
check_skips() {
  local unexpected
  unexpected=$(grep -E '\(Skipped\)$' "$1" | grep -Ev "$wine_lacks" || true)
  if [ -n "$unexpected" ]; then
    echo "windows32: tests skipped that can run here:" >&2
    echo "$unexpected" >&2
    exit 1
  fi
}

start_prefix "$PWD/build/wine32"
.ci/build-googletest.sh cmake/toolchains/i686-w64-mingw32.cmake build/googletest-mingw32
cmake --workflow --preset windows32 | tee build/windows32.log
check_skips build/windows32.log

# The console tests once more, on a terminal, where they must run.
script -qec "$wine $build/tests/qtally_run_tests.exe --gtest_color=no \
  --gtest_filter='WindowsConsoleModeTest.*'" /dev/null </dev/null >"$work/console.out"
console_text=$(sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/console.out" | tr -d ' \r\n')
if [[ "$console_text" != *"[PASSED]"* || "$console_text" == *"[PASSED]0tests"* ||
  "$console_text" == *FAILED* || "$console_text" == *SKIPPED* ]]; then
  echo "the console tests did not all run and pass on a terminal:" >&2
  cat -v "$work/console.out" >&2
  exit 1
fi
echo "console tests on a terminal: passed"

# Windows XP SP3: the header's versions, and the imports.
headers=$(i686-w64-mingw32-objdump -p "$build/qtally.exe")
for field in MajorOSystemVersion MajorSubsystemVersion; do
  grep -Eq "^$field[[:space:]]+5$" <<<"$headers" || { echo "qtally.exe: $field is not 5" >&2; exit 1; }
done
for field in MinorOSystemVersion MinorSubsystemVersion; do
  grep -Eq "^$field[[:space:]]+1$" <<<"$headers" || { echo "qtally.exe: $field is not 1" >&2; exit 1; }
done
.ci/check-xp-imports.sh "$build/qtally.exe"

# The example board and a larger log, on the zip's qtally.exe.
(cd "$work" && cmake -E tar xf "$OLDPWD/$build/qtally-1.1-win32.zip")
exe="$work/qtally-1.1-win32/qtally.exe"
for date in "2026-12-23 12:00:00" "2038-06-01 12:00:00" "2100-03-01 12:00:00"; do
  .ci/same-bytes.sh windows32 "$date" example "$preload" "$wine" "$exe"
done
.ci/same-bytes.sh windows32 "2026-12-23 12:00:00" larger "$preload" "$wine" "$exe"

# Every test again with Wine reporting Windows XP, and the example board.
start_prefix "$PWD/build/wine32-xp"
"$wine" winecfg -v winxp >/dev/null 2>&1
ver=$("$wine" cmd /c ver 2>/dev/null | tr -d '\r' | grep -v '^$' || true)
if [[ "$ver" != *"5.1"* ]]; then
  echo "windows32: Wine does not report Windows XP: $ver" >&2
  exit 1
fi
echo "Wine reports: $ver"
# The tests of the Windows file system and of whole runs: what the version
# Wine reports can change (the rest ran above already).
ctest --preset windows32 -R '(WindowsFileSystem|Unfinished|Program|EndToEnd|WindowsConsole)' |
  tee build/windows32-xp.log
check_skips build/windows32-xp.log
.ci/same-bytes.sh "windows32 (XP)" "2038-06-01 12:00:00" example "$preload" "$wine" "$exe"
