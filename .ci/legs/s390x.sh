#!/usr/bin/env bash
# The s390x leg: a big-endian machine, where the byte marker's big-endian
# loads run. Cross-built with Debian's g++-s390x-linux-gnu, every test run
# under qemu-s390x with the cross toolchain's own libraries (-L), and the
# example board and a larger log compared with the x86-64 build's bytes.
# Tests only, no package.
#
# Debian's security archive has no s390x, so multiarch cannot install s390x
# libraries beside this machine's; the faketime library that fixes the
# tests' date is unpacked from Debian's libfaketime:s390x into the build
# tree instead, fetched with a package list of that architecture alone.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Under the emulator the randomised and large-data tests take fewer seeds, sizes
# and thread counts (tests/support/test_size.h).
export QTALLY_TEST_SIZE=small
.ci/ensure-packages.sh cmake ninja-build g++ g++-s390x-linux-gnu qemu-user-static googletest tmux \
  faketime

build=build/s390x
faketime_library=$PWD/$build/faketime/usr/lib/s390x-linux-gnu/faketime/libfaketime.so.1
if [ ! -f "$faketime_library" ]; then
  apt_dir=$PWD/build/apt-s390x
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/download"
  apt_options=(-o APT::Architectures::=s390x -o APT::Architecture=s390x
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
    -o Dir::State::status=/dev/null)
  apt-get "${apt_options[@]}" update -qq
  chmod 777 "$apt_dir/download"
  (cd "$apt_dir/download" && apt-get "${apt_options[@]}" download libfaketime:s390x)
  mkdir -p "$build/faketime"
  dpkg-deb -x "$apt_dir"/download/libfaketime_*_s390x.deb "$build/faketime"
fi

.ci/build-googletest.sh cmake/toolchains/s390x-linux-gnu.cmake build/googletest/s390x
cmake --workflow --preset s390x | tee build/s390x.log
# Under the emulator no test may skip: a test that cannot fix the date, or
# start the program, would skip rather than fail.
if grep -q "Skipped" build/s390x.log; then
  echo "s390x: tests were skipped" >&2
  exit 1
fi

for log in example larger; do
  .ci/same-bytes.sh s390x "2026-12-23 12:00:00" "$log" "$faketime_library" \
    qemu-s390x-static -L /usr/s390x-linux-gnu "$PWD/$build/qtally"
done
