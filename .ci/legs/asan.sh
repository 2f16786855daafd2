#!/usr/bin/env bash
# Every test with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh cmake ninja-build g++ libgtest-dev faketime libfaketime tmux
cmake --workflow --preset asan
