#!/usr/bin/env bash
# Clang's build with every test; warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh cmake ninja-build clang libgtest-dev faketime libfaketime tmux
cmake --workflow --preset clang
