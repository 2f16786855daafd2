#!/usr/bin/env bash
# A packager's plain configure and build: no preset, no generator, no build
# type, and GoogleTest not found (as without libgtest-dev). It must say so in
# one line, pick Release, and build the program alone.
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh cmake make g++

build=build/no-gtest
rm -rf "$build"
mkdir -p build
cmake -S . -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON | tee "$build.log"
grep -Fx -- "-- GoogleTest not found (Debian: libgtest-dev): building qtally without its tests" \
  "$build.log"
grep -Fx "CMAKE_BUILD_TYPE:STRING=Release" "$build/CMakeCache.txt"
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
test -x "$build/qtally"
if [ -e "$build/tests" ]; then
  echo "no-gtest: tests were configured without GoogleTest" >&2
  exit 1
fi
