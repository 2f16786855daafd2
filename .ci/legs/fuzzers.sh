#!/usr/bin/env bash
# Each fuzz target over its regression inputs, then for QTALLY_FUZZ_SECONDS
# (default 60) seconds.
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh cmake ninja-build clang libclang-rt-14-dev
fuzz/run-fuzzers.sh "${QTALLY_FUZZ_SECONDS:-60}"
