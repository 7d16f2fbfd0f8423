#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a fixed time, starting from the seed
# corpus in fuzz/corpus/<target>. Exits non-zero when any target finds a crash, a hang,
# a leak, undefined behaviour or a broken property; the input that did it is saved in
# build-fuzz/findings/<target>/ and can be replayed with
#   build-fuzz/fuzz_<target> build-fuzz/findings/<target>/<file>
#
# Usage: scripts/fuzz.sh [seconds-per-target] [target...]
#   scripts/fuzz.sh            20 s each, every target (the CI run)
#   scripts/fuzz.sh 1800       a longer search, half an hour each
#   scripts/fuzz.sh 60 settings_json
# What a run discovers is kept in build-fuzz/corpus/<target>, so later runs start from it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
bash scripts/install-deps.sh

seconds=${1:-20}
shift || true
build=build-fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/targets/*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("$name")
  done
fi

# Only the targets to run, and what they link, are built.
configure_and_build --source fuzz "$build" -DCMAKE_CXX_COMPILER=clang++ -- "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

failed=()
summary=()
for target in "${targets[@]}"; do
  binary="$build/fuzz_$target"
  if [ ! -x "$binary" ]; then
    echo "FAIL: no fuzz target $target" >&2
    failed+=("$target")
    continue
  fi
  work="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/")
  if [ -f "fuzz/dict/$target.dict" ]; then args+=(-dict="fuzz/dict/$target.dict"); fi

  echo "== $target: ${seconds} s"
  status=0
  "$binary" "${args[@]}" "$work" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  rate=$(awk '/stat::average_exec_per_sec/ {print $2}' "$log")
  if [ "$status" -ne 0 ]; then
    echo "FAIL: $target exited with status $status; the end of $log:" >&2
    tail -n 40 "$log" >&2
    failed+=("$target")
    summary+=("$(printf '%-16s FAILED (status %s)' "$target" "$status")")
  else
    summary+=("$(printf '%-16s %12s runs  %8s exec/s  corpus %s inputs' "$target" "${runs:-?}" "${rate:-?}" \
      "$(find "$work" -type f | wc -l)")")
  fi
done

echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: no findings"
