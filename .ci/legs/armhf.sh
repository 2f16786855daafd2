#!/usr/bin/env bash
# The armhf leg: cross-built for 32-bit ARM Linux with Debian's
# g++-arm-linux-gnueabihf, every test run under qemu-arm (the end-to-end
# tests included, with Debian's armhf libfaketime and the time64 shim), the
# example board and a larger log compared with the x86-64 build's bytes, on
# today's date and on dates past 2038, and the armhf package made and checked.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Under the emulator the randomised and large-data tests take fewer seeds, sizes
# and thread counts (tests/support/test_size.h).
export QTALLY_TEST_SIZE=small
.ci/ensure-packages.sh cmake ninja-build g++ g++-arm-linux-gnueabihf qemu-user-static googletest \
  tmux faketime dpkg-dev file lintian

# The programs run with Debian's own armhf libraries (multiarch).
if ! dpkg --print-foreign-architectures | grep -qx armhf; then
  dpkg --add-architecture armhf
fi
.ci/ensure-packages.sh libc6:armhf libstdc++6:armhf libfaketime:armhf

build=build/armhf
faketime_library=/usr/lib/arm-linux-gnueabihf/faketime/libfaketime.so.1
shim=$PWD/$build/time64-shim/libqtally_time64.so
mkdir -p "$(dirname "$shim")"
arm-linux-gnueabihf-gcc -shared -fPIC -O2 -Wall -Wextra -Werror -D_FILE_OFFSET_BITS=64 \
  -D_TIME_BITS=64 -o "$shim" tests/support/time64_shim.c -ldl

.ci/build-googletest.sh cmake/toolchains/arm-linux-gnueabihf.cmake build/googletest/armhf
cmake --workflow --preset armhf | tee build/armhf.log
# Under the emulator no test may skip: a test that cannot fix the date, or
# start the program, would skip rather than fail.
if grep -q "Skipped" build/armhf.log; then
  echo "armhf: tests were skipped" >&2
  exit 1
fi

# The same bytes as the x86-64 build: today, and after 2038, when a 32-bit
# time_t has ended.
for date in "2026-12-23 12:00:00" "2038-06-01 12:00:00" "2100-03-01 12:00:00"; do
  .ci/same-bytes.sh armhf "$date" example "$faketime_library:$shim" \
    qemu-arm-static "$PWD/$build/qtally"
done
.ci/same-bytes.sh armhf "2026-12-23 12:00:00" larger "$faketime_library:$shim" \
  qemu-arm-static "$PWD/$build/qtally"

rm -f "$build"/qtally_*.deb
(cd "$build" && cpack -G DEB)
.ci/check-package.sh "$(echo "$build"/qtally_*_armhf.deb)"
