#!/usr/bin/env bash
# The benchmarks built (the bench preset) and each run once on its smallest
# size, so that they keep building and running; their figures are not
# judged here.
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh cmake ninja-build g++
cmake --preset bench
cmake --build --preset bench
build/bench/bench/qtally_tally_bench --smallest
build/bench/bench/qtally_scan_bench --smallest
