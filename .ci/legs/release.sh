#!/usr/bin/env bash
# GCC's Release build (-O3), where GCC 12 warns of things -O2 does not, with
# every test; warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh cmake ninja-build g++ libgtest-dev faketime libfaketime tmux
cmake --workflow --preset release
