#!/usr/bin/env bash
# The README's test command: the default preset, built and tested.
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh cmake ninja-build g++ libgtest-dev faketime libfaketime tmux
cmake --workflow --preset default
