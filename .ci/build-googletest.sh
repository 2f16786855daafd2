#!/usr/bin/env bash
# Builds GoogleTest from Debian's sources in /usr/src/googletest for another
# target and installs it, so that find_package(GTest) finds it there.
#   .ci/build-googletest.sh <toolchain-file> <install-prefix>
# A prefix that already holds a build made with the same toolchain file is
# left as it is.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <toolchain-file> <install-prefix>" >&2
  exit 2
fi
toolchain=$(realpath "$1")
prefix=$(realpath -m "$2")
source=/usr/src/googletest
stamp="$prefix/.built-with"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$toolchain" ]; then
  exit 0
fi
if [ ! -f "$source/CMakeLists.txt" ]; then
  echo "$0: no GoogleTest sources in $source (package googletest)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$source" -B "$work" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_GMOCK=OFF \
  -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build "$work" -j "${QTALLY_JOBS:-4}" >/dev/null
cmake --install "$work" >/dev/null
echo "$toolchain" >"$stamp"
