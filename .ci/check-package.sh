#!/usr/bin/env bash
# Shows a Debian package's control fields and files, and checks it with
# lintian: fails when lintian reports an error. lintian's report is kept
# beside the package (NAME.lintian).
#
#   .ci/check-package.sh PACKAGE.deb
set -euo pipefail

deb=$1
echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
echo "== lintian"
lintian --info "$deb" | tee "${deb%.deb}.lintian"
if grep -q '^E:' "${deb%.deb}.lintian"; then
  echo "$deb: lintian reports errors" >&2
  exit 1
fi
