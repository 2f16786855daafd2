#!/usr/bin/env bash
# Builds GoogleTest from Debian's sources (/usr/src/googletest, package
# googletest) for another target and installs it under a prefix:
#
#   .ci/build-googletest.sh <toolchain-file> <install-prefix>
#
# Debian ships the built library for the host only; a cross-build needs one
# built with the target's compiler. Point the project at the result with
# -DGTest_DIR=<install-prefix>/lib/cmake/GTest. Does nothing when the prefix
# already holds it.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <toolchain-file> <install-prefix>" >&2
  exit 2
fi
toolchain=$(realpath "$1")
prefix=$(realpath -m "$2")
source_dir=/usr/src/googletest

if [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "GoogleTest already in $prefix"
  exit 0
fi
if [ ! -f "$source_dir/CMakeLists.txt" ]; then
  echo "$0: no GoogleTest sources in $source_dir (apt-get install googletest)" >&2
  exit 1
fi

build_dir=$(mktemp -d "${TMPDIR:-/tmp}/googletest-build.XXXXXX")
trap 'rm -rf "$build_dir"' EXIT

# At -O1: the library's speed is nothing to the tests, and its one large
# file takes half as long to compile as at -O3 (12 s against 21 s for
# aarch64), on one core while the others wait.
cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_INSTALL_LIBDIR=lib \
  -DBUILD_GMOCK=OFF
cmake --build "$build_dir"
cmake --install "$build_dir"
