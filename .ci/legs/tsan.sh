#!/usr/bin/env bash
# The tests of the log scan and the whole-run tests with ThreadSanitizer: a
# large log is scanned on several threads.
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh cmake ninja-build g++ libgtest-dev faketime libfaketime tmux
cmake --preset tsan
cmake --build --preset tsan
# A report fails the test that caused it, also from the program a test
# starts (its messages are compared).
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
ctest --test-dir build/tsan --output-on-failure -j4 --timeout 1500 \
  -R '^(EveryMarkerBody/ScanDifferentialTest|LogScanner|EndToEnd|RunDriverTest|FailureSweepTest|FullDiskTest|BadInput)'
