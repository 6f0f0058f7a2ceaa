#!/usr/bin/env bash
# Builds the program and runs every test. Installs what is missing first.
# Then the further stages, each a script of its own: the test suite under
# the sanitizers, the build without optimisation with each variant of the
# line scanner (an older processor's under qemu), clang-tidy's checks, the
# fuzzers for a bounded time, the Debian package, and the Windows build,
# and the builds for other processors run under qemu.
# Set STAGES to choose, e.g. STAGES="unit" for the plain suite alone. A
# stage that fails does not stop the others; the run ends with one line per
# stage (its result and time) and fails if any stage did.
set -euo pipefail
cd "$(dirname "$0")/.."
stages=${STAGES:-"unit sanitizers debug tidy fuzz package windows cross"}
tools/check-layers.sh
tools/install-deps.sh test

jobs=$(nproc 2>/dev/null || echo 2)

# run_stage NAME: the stage's commands; its status is the stage's result.
run_stage() {
  case "$1" in
    unit)
      # build/ is the suite's own; the tests are asked for, whatever a
      # cache left there says. The benchmarks are built (not run) so that
      # they stay free of warnings too.
      cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRY_BUILD_TESTS=ON -DRY_BUILD_BENCH=ON \
        -DRY_WERROR=ON &&
        cmake --build build -j "$jobs" &&
        ctest --test-dir build --output-on-failure -j "$jobs" --no-tests=error
      ;;
    *)
      local script=tools/test-$1.sh
      if [ ! -x "$script" ]; then
        echo "No stage $1: there is no $script" >&2
        return 1
      fi
      "$script"
      ;;
  esac
}

summary=()
failed=0
for stage in $stages; do
  echo "=== $stage ==="
  started=$SECONDS
  status=0
  run_stage "$stage" || status=$?
  result=ok
  if [ "$status" -ne 0 ]; then
    result="FAILED (status $status)"
    failed=$((failed + 1))
  fi
  summary+=("$(printf '%-12s %4d s  %s' "$stage" $((SECONDS - started)) "$result")")
done

echo "=== summary ==="
printf '%s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
  echo "$failed of $(wc -w <<<"$stages") stages failed"
  exit 1
fi
echo "all $(wc -w <<<"$stages") stages passed"
