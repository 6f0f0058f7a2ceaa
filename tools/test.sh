#!/usr/bin/env bash
# Builds the program and runs every test. Installs what is missing first.
# Then the further stages, each a script of its own: the test suite under
# the sanitizers, the fuzzers for a bounded time, the Debian package, and
# the Windows build. Set STAGES to choose, e.g. STAGES="unit" for the plain
# suite alone.
set -euo pipefail
cd "$(dirname "$0")/.."
stages=${STAGES:-"unit sanitizers fuzz package windows"}
tools/check-layers.sh
tools/install-deps.sh test

jobs=$(nproc 2>/dev/null || echo 2)
for stage in $stages; do
  echo "=== $stage ==="
  case "$stage" in
    unit)
      # build/ is the suite's own; the tests are asked for, whatever a
      # cache left there says. The benchmarks are built (not run) so that
      # they stay free of warnings too.
      cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRY_BUILD_TESTS=ON -DRY_BUILD_BENCH=ON \
        -DRY_WERROR=ON
      cmake --build build -j "$jobs"
      ctest --test-dir build --output-on-failure -j "$jobs" --no-tests=error
      ;;
    *)
      script=tools/test-$stage.sh
      if [ -x "$script" ]; then
        "$script"
      else
        echo "(no $script)"
      fi
      ;;
  esac
done
