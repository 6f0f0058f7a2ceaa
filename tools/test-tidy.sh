#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy (bug-prone code, copies
# and conversions that cost for nothing, no function over 60 lines) over
# every source file of src/ and the headers it includes from there, as the
# build compiles them (build-tidy, configured with clang++ and
# CMAKE_EXPORT_COMPILE_COMMANDS). Any finding fails the stage.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-tidy
jobs=$(nproc 2>/dev/null || echo 2)
tidy=${CLANG_TIDY:-clang-tidy}
runner=${RUN_CLANG_TIDY:-run-clang-tidy}
. tools/lib.sh

for tool in "$tidy" "$runner"; do
  command -v "$tool" >/dev/null 2>&1 || { log "FAILED: $tool is not installed"; exit 1; }
done
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DRY_BUILD_TESTS=OFF -DRY_BUILD_BENCH=OFF >/dev/null
grep -q '/src/main.cpp' "$build/compile_commands.json" ||
  { log "FAILED: no compile commands in $build"; exit 1; }
out=$(mktemp "${TMPDIR:-/tmp}/ry-tidy.XXXXXX")
trap 'rm -f "$out"' EXIT
"$runner" -quiet -j "$jobs" -clang-tidy-binary "$(command -v "$tidy")" -p "$build" \
  "$PWD/src/" >"$out" 2>&1 || true

# Each finding once (a header's findings come with every file including it).
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$out" | grep -E '^/.*: (warning|error): ' |
  sed "s|^$PWD/||" | sort -u || true)
failed=0
while IFS= read -r finding; do
  [ -n "$finding" ] || continue
  log "FINDING: $finding"
  failed=$((failed + 1))
done <<<"$findings"
if [ "$failed" -ne 0 ]; then
  sed 's/\x1b\[[0-9;]*m//g' "$out" | grep -v '^clang-tidy\|^[0-9]* warnings\? generated' | head -n 80
  log "clang-tidy: $failed finding(s) FAILED ($(elapsed))"
  exit 1
fi
log "clang-tidy: no finding in src/ ($(elapsed))"
