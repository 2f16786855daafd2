#!/usr/bin/env bash
# Each fuzz target over its regression inputs, then for QTALLY_FUZZ_SECONDS
# (default 60) seconds.
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh cmake ninja-build clang libclang-rt-14-dev
# A minute a target; 20 s on a machine of fewer than 4 cores, where the
# whole of CI must still end in time.
default_seconds=60
[ "$(nproc)" -lt 4 ] && default_seconds=20
fuzz/run-fuzzers.sh "${QTALLY_FUZZ_SECONDS:-$default_seconds}"
