#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing:
#
#   .ci/ensure-packages.sh PACKAGE...
#
# A package of another architecture is named with it (libc6:arm64); that
# architecture must have been added (dpkg --add-architecture) first.
set -euo pipefail

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${missing[@]}"
fi
