#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with Clang in build-fuzz and runs
# each for a bounded time on a scratch copy of its seed inputs, so that the
# committed corpus in fuzz/corpus does not grow. Any crash, sanitizer
# report, broken property, timeout (a hang) or memory blow-up fails the run;
# the input that caused it is kept in build-fuzz/artifacts/<target>/.
#
# FUZZ_SECONDS: the time per target (default 30 when CI=true, else 10).
# One line per target at the end: coverage and executions per second, from
# libFuzzer's final statistics.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)
if [ -n "${FUZZ_SECONDS:-}" ]; then
  seconds=$FUZZ_SECONDS
elif [ "${CI:-}" = true ]; then
  seconds=30
else
  seconds=10
fi
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$sanitize" -DRY_WERROR=ON -DRY_BUILD_TESTS=OFF -DRY_BUILD_BENCH=OFF \
  -DRY_BUILD_FUZZ=ON
cmake --build "$build" -j "$jobs" --target fuzzers

work=$(mktemp -d "${TMPDIR:-/tmp}/ry-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Leak checks are skipped where LeakSanitizer does not work (tools/lib.sh).
. tools/lib.sh
leaks=1
if ! leak_sanitizer_works clang++ >/dev/null; then
  leaks=0
  echo "NOTICE: LeakSanitizer does not work on this system (ptrace refused?); leak checks are off."
fi
export ASAN_OPTIONS="detect_leaks=$leaks"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

artifacts=$PWD/$build/artifacts
rm -rf "$artifacts"
failed=()
summary=()
for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  target=fuzz_$name
  corpus=$work/$name
  mkdir -p "$corpus" "$artifacts/$name"
  cp fuzz/corpus/"$name"/* "$corpus"/
  echo "--- $target: $seconds s"
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -detect_leaks="$leaks" -print_final_stats=1 -artifact_prefix="$artifacts/$name/" \
    "$corpus" >"$work/$name.log" 2>&1 || status=$?

  stat() { sed -n "s/^stat::$1: *//p" "$work/$name.log" | tail -1; }
  progress=$(grep -E '^#[0-9]+' "$work/$name.log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$progress")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$progress")
  inputs=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$progress")
  line=$(printf '%-20s cov: %-5s ft: %-5s corpus: %-4s runs: %-8s exec/s: %s' "$target" \
    "${cov:-?}" "${features:-?}" "${inputs:-?}" "$(stat number_of_executed_units)" \
    "$(stat average_exec_per_sec)")
  if [ "$status" -ne 0 ]; then
    line="$line  FAILED (status $status)"
    failed+=("$target")
    cp "$work/$name.log" "$artifacts/$name/fuzzer.log"
    echo "=== $target failed; the end of its log:"
    tail -n 60 "$work/$name.log"
    for input in "$artifacts/$name"/*; do
      [ "$(basename "$input")" = fuzzer.log ] && continue
      echo "Input kept: $input (rerun: $build/fuzz/$target $input)"
    done
  else
    rmdir "$artifacts/$name" 2>/dev/null || true
  fi
  echo "$line"
  summary+=("$line")
done

echo "=== fuzzing, $seconds s per target"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
