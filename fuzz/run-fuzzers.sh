#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS seconds.
#
#   fuzz/run-fuzzers.sh SECONDS
#
# Each target first runs once over its regression inputs in
# fuzz/regressions/<target>/ (inputs that once made it fail), then fuzzes for
# SECONDS seconds, one target after another, starting from a copy of
# fuzz/corpus/<target>/ in a temporary directory so that the checked-in seeds
# stay as they are. An input that crashes a target or breaks one of its
# properties is kept in fuzz/artifacts/ (not under version control): copy it
# into fuzz/regressions/<target>/ once the fault is mended. Exits non-zero
# when any target found anything.
#
# Environment: QTALLY_FUZZ_BUILD_DIR builds in that directory instead of the
# preset's build/fuzz; QTALLY_FUZZ_JOBS sets the build's parallel jobs
# (default 2).
set -euo pipefail

if [ $# -ne 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -eq 0 ]; then
  echo "usage: $0 SECONDS" >&2
  exit 2
fi
seconds=$1

cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${QTALLY_FUZZ_JOBS:-2}

if [ -n "${QTALLY_FUZZ_BUILD_DIR:-}" ]; then
  build_dir=$QTALLY_FUZZ_BUILD_DIR
  cmake --preset fuzz -B "$build_dir"
  cmake --build "$build_dir" --parallel "$jobs"
else
  build_dir=$root/build/fuzz
  cmake --preset fuzz
  cmake --build --preset fuzz --parallel "$jobs"
fi

artifacts=$root/fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/qtally-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

# An undefined-behaviour report comes with its stack trace.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

targets=()
for source in "$root"/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" _fuzz.cpp)")
done

failed=()
summary=()
for target in "${targets[@]}"; do
  binary=$build_dir/fuzz/qtally_${target}_fuzz
  if [ ! -x "$binary" ]; then
    echo "== $target: $binary was not built" >&2
    failed+=("$target")
    continue
  fi

  regressions=()
  if [ -d "$root/fuzz/regressions/$target" ]; then
    while IFS= read -r -d '' file; do regressions+=("$file"); done < <(
      find "$root/fuzz/regressions/$target" -type f ! -name 'README*' ! -name '.*' -print0 | sort -z)
  fi
  if [ ${#regressions[@]} -gt 0 ]; then
    echo "== $target: ${#regressions[@]} regression inputs"
    log=$work/$target-regressions.log
    if ! "$binary" -artifact_prefix="$artifacts/$target-" "${regressions[@]}" >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "== $target: a regression input fails" >&2
      failed+=("$target")
      summary+=("$target: regression inputs fail")
      continue
    fi
  fi

  corpus=$work/corpus-$target
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/$target" ]; then
    cp -R "$root/fuzz/corpus/$target/." "$corpus/"
  else
    echo "== $target: no seeds in fuzz/corpus/$target/" >&2
  fi
  echo "== $target: fuzzing for $seconds s"
  log=$work/$target.log
  status=0
  "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$corpus" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  corpus_size=$(find "$corpus" -type f | wc -l)
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "== $target: FINDING (exit status $status); input kept in $artifacts/" >&2
    failed+=("$target")
    summary+=("$target: FINDING after ${executions:-?} executions")
  else
    grep '^stat::' "$log" || true
    summary+=("$target: ${executions:-?} executions, corpus of $corpus_size inputs")
  fi
done

echo "== fuzzing summary ($seconds s per target)"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "== findings in: ${failed[*]}" >&2
  exit 1
fi
