#!/usr/bin/env bash
# The tests of the scan in stretches on several threads and the whole-run
# tests with ThreadSanitizer (the tests of the scan on one thread run under
# AddressSanitizer in the asan leg). The run over gibibytes of NUL bytes is
# left out: its log is read on one thread, and under the sanitizer it takes
# minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Under a sanitizer the randomised and large-data tests take fewer seeds, sizes
# and thread counts (tests/support/test_size.h).
export QTALLY_TEST_SIZE=small
.ci/ensure-packages.sh cmake ninja-build g++ libgtest-dev faketime libfaketime tmux
cmake --preset tsan
# Only the programs these tests are in: a sanitized build of every test
# program takes long on a small machine.
cmake --build --preset tsan --target qtally qtally_scan_tests qtally_run_tests
# A report fails the test that caused it, also from the program a test
# starts (its messages are compared).
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
tests='(InStretches|InAnyStretch|^LogScanner|^EndToEnd|^RunDriver|^FailureSweepTest|^FullDiskTest|^BadInput)'
# On fewer than 4 cores, where all of CI must still end in time, the runs
# whose logs are too small to be scanned on several threads are left out.
[ "$(nproc)" -lt 4 ] && tests='(InStretches|InAnyStretch|^LogScanner|^EndToEnd)'
ctest --test-dir build/tsan --output-on-failure -j4 --timeout 1500 -R "$tests" \
  -E 'SeveralGibibytesOfNulBytes'
