#!/usr/bin/env bash
# The Debian package: built from a tested Release build, checked with
# lintian (no error allowed), installed with apt-get from a fresh directory,
# the tests run against the installed /usr/bin/qtally, then removed again.
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh cmake ninja-build g++ libgtest-dev faketime libfaketime tmux dpkg-dev \
  file lintian

build=build/package
rm -f "$build"/qtally_*.deb
cmake --workflow --preset package
deb=$(echo "$build"/qtally_*_amd64.deb)
.ci/check-package.sh "$deb"

# The program tests start the installed program. The built one is moved
# aside meanwhile, so that a test that still started it would fail.
fresh=$(mktemp -d "${TMPDIR:-/tmp}/qtally-package.XXXXXX")
cleanup() {
  [ -e "$build/qtally.aside" ] && mv "$build/qtally.aside" "$build/qtally"
  if dpkg-query -W -f='${Status}' qtally 2>/dev/null | grep -q "install ok installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq qtally
  fi
  rm -rf "$fresh"
}
trap cleanup EXIT
cp "$deb" "$fresh/"
(cd "$fresh" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./qtally_*.deb)
dpkg -L qtally
test -x /usr/bin/qtally
mv "$build/qtally" "$build/qtally.aside"
QTALLY_TEST_BINARY=/usr/bin/qtally ctest --preset package
mv "$build/qtally.aside" "$build/qtally"

DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq qtally
if [ -e /usr/bin/qtally ] || [ -e /usr/share/doc/qtally ]; then
  echo "package: files of qtally are left after its removal" >&2
  exit 1
fi
