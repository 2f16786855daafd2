#!/usr/bin/env bash
# The Debian package: the program built with the package preset (Release,
# Debian's hardening flags), checked with lintian (no error allowed),
# installed with apt-get from a fresh directory, every test run against the
# installed /usr/bin/qtally, then removed again. The package holds the
# program alone, so only the program is built for it; the tests are the
# default preset's (built by the default leg before, or here), which start
# the program that QTALLY_TEST_BINARY names.
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh cmake ninja-build g++ libgtest-dev faketime libfaketime tmux dpkg-dev \
  file lintian

build=build/package
rm -f "$build"/qtally_*.deb
cmake --workflow --preset package
deb=$(echo "$build"/qtally_*_amd64.deb)
tests=build/default
cmake --preset default >/dev/null
cmake --build --preset default
.ci/check-package.sh "$deb"

# The program tests start the installed program. The built one is moved
# aside meanwhile, so that a test that still started it would fail.
fresh=$(mktemp -d "${TMPDIR:-/tmp}/qtally-package.XXXXXX")
cleanup() {
  [ -e "$tests/qtally.aside" ] && mv "$tests/qtally.aside" "$tests/qtally"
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
mv "$tests/qtally" "$tests/qtally.aside"
QTALLY_TEST_BINARY=/usr/bin/qtally ctest --preset default
mv "$tests/qtally.aside" "$tests/qtally"

DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq qtally
if [ -e /usr/bin/qtally ] || [ -e /usr/share/doc/qtally ]; then
  echo "package: files of qtally are left after its removal" >&2
  exit 1
fi
