#!/usr/bin/env bash
# The README's pictures made again from the example board
# (docs/images/make-images.sh) with the program just built: they must be
# the committed files, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh cmake ninja-build g++ faketime libfaketime tmux ansilove
if [ ! -x build/default/qtally ]; then
  cmake --preset default >/dev/null
fi
cmake --build --preset default --target qtally
made=$(mktemp -d "${TMPDIR:-/tmp}/qtally-images-leg.XXXXXX")
trap 'rm -rf "$made"' EXIT
docs/images/make-images.sh build/default/qtally "$made"
status=0
for name in $(cd "$made" && ls) $(cd docs/images && ls -- *.png); do
  image=docs/images/$name
  if ! cmp "$image" "$made/$name"; then
    echo "images: $image is not what docs/images/make-images.sh makes now;" \
      "run it and commit the pictures" >&2
    status=1
  fi
done
exit $status
