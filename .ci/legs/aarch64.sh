#!/usr/bin/env bash
# The aarch64 leg: cross-built with Debian's g++-aarch64-linux-gnu, every
# test run under qemu-aarch64 (the end-to-end tests included, with Debian's
# arm64 libfaketime), and the arm64 package made and checked. A correctness
# leg: the times of programs under an emulator say nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Under the emulator the randomised and large-data tests take fewer seeds, sizes
# and thread counts (tests/support/test_size.h).
export QTALLY_TEST_SIZE=small
.ci/ensure-packages.sh cmake ninja-build g++-aarch64-linux-gnu qemu-user-static googletest tmux \
  dpkg-dev file lintian

# The programs run with Debian's own arm64 libraries (multiarch).
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
fi
.ci/ensure-packages.sh libc6:arm64 libstdc++6:arm64 libfaketime:arm64

.ci/build-googletest.sh cmake/toolchains/aarch64-linux-gnu.cmake build/googletest/aarch64
cmake --workflow --preset aarch64 | tee build/aarch64.log
# Under the emulator no test may skip: a test that cannot fix the date, or
# start the program, would skip rather than fail.
if grep -q "Skipped" build/aarch64.log; then
  echo "aarch64: tests were skipped" >&2
  exit 1
fi

build=build/aarch64
rm -f "$build"/qtally_*.deb
(cd "$build" && cpack -G DEB)
.ci/check-package.sh "$(echo "$build"/qtally_*_arm64.deb)"
