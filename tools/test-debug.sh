#!/usr/bin/env bash
# Builds everything without optimisation (Debug, -O0) in build-debug and
# checks that each variant of the line scanner runs only what its own
# instruction set allows. Unoptimised, every inline function a file uses is
# emitted as a weak symbol of its object, and the linker keeps one copy:
# should a variant's file, compiled for AVX-512 say, share one with another
# file, a processor without AVX-512 may run its copy. So:
#   - no weak symbol that a variant's object defines is defined by any
#     other object of the library (nm);
#   - the unit tests run once with each variant this processor runs forced
#     (RY_FG20_SCANNER);
#   - on x86-64, the portable and SSE2 variants run under qemu-x86_64 on an
#     older processor without POPCNT, LZCNT or BMI: the unit tests, and the
#     test build of the program counting and publishing a board, which must
#     end as the same run does here.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-debug
jobs=$(nproc 2>/dev/null || echo 2)
# A Core 2: SSE2 to SSSE3, none of the bit instructions of later processors.
old_cpu=${RY_OLD_CPU:-Conroe}
. tools/lib.sh

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DRY_WERROR=ON -DRY_BUILD_TESTS=ON \
  -DRY_BUILD_BENCH=OFF -DRY_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target ry_tests ry-fg20-test
failed=0

log "--- Weak symbols of the scanner's variants (nm)"
objects=$build/CMakeFiles/ryfg.dir/src
# weak OBJECT: the weak and unique symbols the object defines, one a line.
weak() { nm --defined-only "$1" | awk '$2 ~ /^[WVu]$/ {print $3}' | sort -u; }
variants=$(find "$objects/scan" -name 'line_scan_*.cpp.o' | sort)
[ -n "$variants" ] || log "(no variant of an instruction set of its own is built here)"
for variant in $variants; do
  shared=$(comm -12 <(weak "$variant") <(find "$objects" -name '*.o' ! -path "$variant" -print0 |
    xargs -0 -n1 nm --defined-only | awk '$2 ~ /^[WVu]$/ {print $3}' | sort -u))
  if [ -n "$shared" ]; then
    log "FAILED: $(basename "$variant" .cpp.o) shares code with other objects:"
    c++filt <<<"$shared" | sed 's/^/  /'
    failed=$((failed + 1))
  else
    log "ok: $(basename "$variant" .cpp.o) defines no weak symbol another object defines"
  fi
done

# tests_with VARIANT [EMULATOR...]: the unit tests with VARIANT forced.
tests_with() {
  local variant=$1 out
  shift
  out=$(mktemp "${TMPDIR:-/tmp}/ry-debug.XXXXXX")
  if RY_FG20_SCANNER=$variant "$@" "$build/tests/ry_tests" --gtest_brief=1 >"$out" 2>&1; then
    log "ok: unit tests, $variant${1:+ under $*}"
  elif grep -q "no line scanner \"$variant\" runs" "$out"; then
    log "skipped: unit tests, $variant (this processor does not run it)"
  else
    tail -n 30 "$out"
    log "FAILED: unit tests, $variant${1:+ under $*}"
    failed=$((failed + 1))
  fi
  rm -f "$out"
}

log "--- Unit tests with each variant"
for variant in avx512 avx2 sse2 neon portable; do
  case "$(uname -m):$variant" in
    x86_64:neon | aarch64:sse2 | aarch64:avx*) continue ;;
  esac
  tests_with "$variant"
done

# board_runs VARIANT: the test build of the program counting and then
# publishing on a board of a few thousand quotes, under the emulator, must
# end with the same output and files as the run here.
board_runs() {
  local variant=$1 scratch side status
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/ry-debug.XXXXXX")
  for side in here emulated; do
    mkdir "$scratch/$side"
    for _ in $(seq 400); do cat examples/board/RY-QUOTE.LIB; done >"$scratch/$side/RY-QUOTE.LIB"
    printf '1234\r\n' >"$scratch/$side/RY-QUOTE.CFG"
  done
  local program=$PWD/$build/tests/ry-fg20-test
  for switches in /Q /N; do
    status=0
    (cd "$scratch/here" && exec "$program" $switches >>out 2>&1) || status=$?
    echo "status $status" >>"$scratch/here/out"
    status=0
    (cd "$scratch/emulated" && RY_FG20_SCANNER=$variant exec qemu-x86_64 -cpu "$old_cpu" \
      "$program" $switches >>out 2>&1) || status=$?
    echo "status $status" >>"$scratch/emulated/out"
  done
  if diff -r "$scratch/here" "$scratch/emulated" >"$scratch/diff"; then
    log "ok: the program with $variant on a $old_cpu counts and publishes as here"
  else
    head -n 20 "$scratch/diff"
    log "FAILED: the program with $variant on a $old_cpu (qemu-x86_64)"
    failed=$((failed + 1))
  fi
  rm -rf "$scratch"
}

if [ "$(uname -m)" = x86_64 ]; then
  log "--- Portable and SSE2 variants on an older processor ($old_cpu, qemu-x86_64)"
  if ! command -v qemu-x86_64 >/dev/null 2>&1; then
    log "FAILED: qemu-x86_64 is missing (tools/install-deps.sh test installs qemu-user)"
    failed=$((failed + 1))
  else
    for variant in portable sse2; do
      tests_with "$variant" qemu-x86_64 -cpu "$old_cpu"
      board_runs "$variant"
    done
  fi
fi

if [ "$failed" -ne 0 ]; then
  log "Debug: $failed check(s) FAILED ($(elapsed))"
  exit 1
fi
log "Debug: every variant runs on its own code ($(elapsed))"
