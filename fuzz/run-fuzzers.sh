#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS seconds.
#
#   fuzz/run-fuzzers.sh SECONDS
#
# Each target runs twice, on the byte marker's body that the machine picks
# and on the portable one (QTALLY_MARKER_BODY=portable), SECONDS / 2 seconds
# each: first once over its regression inputs in fuzz/regressions/<target>/
# (inputs that once made it fail), then fuzzing, one target after another,
# starting from a copy of fuzz/corpus/<target>/ in a temporary directory so
# that the checked-in seeds stay as they are. An input that crashes a target or breaks one of its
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
half=$(( seconds > 1 ? seconds / 2 : 1 ))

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
  corpus=$work/corpus-$target
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/$target" ]; then
    cp -R "$root/fuzz/corpus/$target/." "$corpus/"
  else
    echo "== $target: no seeds in fuzz/corpus/$target/" >&2
  fi

  # Half the time on the byte marker's body that the machine picks, half on
  # the portable one, each after the regression inputs.
  for body in machine portable; do
    name="$target ($body body)"
    if [ "$body" = machine ]; then body_env=(env -u QTALLY_MARKER_BODY); else
      body_env=(env QTALLY_MARKER_BODY=portable); fi
    if [ ${#regressions[@]} -gt 0 ]; then
      echo "== $name: ${#regressions[@]} regression inputs"
      log=$work/$target-$body-regressions.log
      if ! "${body_env[@]}" "$binary" -artifact_prefix="$artifacts/$target-" "${regressions[@]}" \
        >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "== $name: a regression input fails" >&2
        failed+=("$target")
        summary+=("$name: regression inputs fail")
        continue
      fi
    fi
    echo "== $name: fuzzing for $half s"
    log=$work/$target-$body.log
    status=0
    "${body_env[@]}" "$binary" -max_total_time="$half" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" "$corpus" >"$log" 2>&1 || status=$?
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    corpus_size=$(find "$corpus" -type f | wc -l)
    if [ "$status" -ne 0 ]; then
      tail -n 60 "$log"
      echo "== $name: FINDING (exit status $status); input kept in $artifacts/" >&2
      # The input itself, so that a finding on another machine can be
      # replayed from its log: base64 -d into a file and run the target on it.
      for found in $(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log"); do
        if [ -f "$found" ]; then
          echo "== $name: $(basename "$found"), $(wc -c <"$found") bytes, in base64:"
          base64 -w 76 "$found"
        fi
      done
      failed+=("$target")
      summary+=("$name: FINDING after ${executions:-?} executions")
    else
      grep '^stat::' "$log" || true
      summary+=("$name: ${executions:-?} executions, corpus of $corpus_size inputs")
    fi
  done
done

echo "== fuzzing summary ($seconds s per target)"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "== findings in: ${failed[*]}" >&2
  exit 1
fi
