#!/usr/bin/env bash
# Lint, before anything is built: every C++ file formatted as .clang-format
# says; clang-tidy's checks of .clang-tidy on the program's sources (the
# POSIX build's), any finding an error; and no text file with white space at
# a line's end or a CR LF line end, but for the files marked -text in
# .gitattributes (fixtures whose bytes are the point).
set -euo pipefail
cd "$(dirname "$0")/../.."
.ci/ensure-packages.sh git cmake ninja-build g++ clang-format clang-tidy

status=0

mapfile -t cxx < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' 'bench/*.h')
echo "clang-format: ${#cxx[@]} files"
clang-format --dry-run --Werror "${cxx[@]}" || status=1

# The files whose text attribute is not unset, and that are text.
mapfile -t texts < <(git ls-files | git check-attr text --stdin | grep -v ': text: unset$' |
  sed 's/: text: [^:]*$//')
echo "white space: ${#texts[@]} files"
if grep -nIE '[[:blank:]]+$' -- "${texts[@]}"; then
  echo "lint: white space at the end of the lines above" >&2
  status=1
fi
if grep -lI $'\r' -- "${texts[@]}"; then
  echo "lint: CR LF line ends in the files above (a fixture that needs them is marked -text" \
    "in .gitattributes)" >&2
  status=1
fi

# clang-tidy needs the compile commands only: a configure, nothing built.
build=build/lint
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
jobs=${QTALLY_LINT_JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
echo "clang-tidy: the sources of src/, $jobs at a time"
run-clang-tidy -p "$build" -j "$jobs" -quiet "$PWD/src/" >"$build/clang-tidy.log" 2>&1 || {
  grep -E '(warning|error): ' "$build/clang-tidy.log" | sort -u >&2 || cat "$build/clang-tidy.log" >&2
  echo "lint: clang-tidy reports the findings above" >&2
  status=1
}
exit $status
