#!/usr/bin/env bash
# Runs the whole test suite - unit tests and the end-to-end runs of the
# program - built with AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer, in its own build directory, build-asan.
#
# Any report fails the run. Every sanitizer halts at its first report and
# writes it to a log file rather than to standard error: the end-to-end
# tests run the program with its standard error sent to a scratch file, or
# in a tmux pane, where a report would be lost. The program's environment
# is passed on to it in both cases, so the options below reach it; a
# program stopped by a report exits with status 1, which no test expects.
# After the suite, any log written is shown and the run fails.
#
# Leak checks need the tracer that LeakSanitizer starts at exit; where the
# system forbids it (ptrace refused in some containers) the leak checks are
# skipped with a notice, and every other check still runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
jobs=$(nproc 2>/dev/null || echo 2)
# Clang: with g++ the undefined-behaviour checks ignore log_path and report
# on standard error only, which the end-to-end runs do not keep.
cxx=${CXX:-clang++}
# float-cast-overflow: singles are cast to whole numbers in places, and g++
# leaves the check out of "undefined".
sanitize="-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=all"

reports=$(mktemp -d "${TMPDIR:-/tmp}/ry-sanitizers.XXXXXX")
trap 'rm -rf "$reports"' EXIT

. tools/lib.sh
leaks=1
if ! notice=$(leak_sanitizer_works "$cxx"); then
  leaks=0
  echo "NOTICE: LeakSanitizer does not work on this system (ptrace refused?); leak checks are off:"
  echo "$notice"
fi

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=$leaks:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
# Tells the few tests that starve the program of descriptors that the
# sanitizers' runtime needs some of its own.
export RY_FG20_SANITIZED=1

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$sanitize" -DRY_WERROR=ON -DRY_BUILD_TESTS=ON -DRY_BUILD_BENCH=ON -DRY_BUILD_FUZZ=OFF
cmake --build "$build" -j "$jobs"

status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --no-tests=error || status=$?

shopt -s nullglob
logs=("$reports"/asan* "$reports"/ubsan*)
if [ ${#logs[@]} -gt 0 ]; then
  for log in "${logs[@]}"; do
    echo "=== sanitizer report: $(basename "$log") ==="
    cat "$log"
  done
  echo "FAILED: ${#logs[@]} sanitizer report(s)" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "FAILED: the test suite under the sanitizers" >&2
  exit "$status"
fi
echo "Sanitizers: the whole suite ran clean (leak checks $([ "$leaks" = 1 ] && echo on || echo off))."
