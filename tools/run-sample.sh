#!/usr/bin/env bash
# Builds the program in build-sample/ (its own build directory: the test
# suite's build/ is left alone) and publishes today's quote from a scratch
# copy of the sample board in examples/board; shows the screen and the plain
# bulletin. The scratch board is removed at the end. Any arguments are passed
# to the program (for example /C or /TE).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build
build=build-sample
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRY_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target ry-fg20 >/dev/null

board=$(mktemp -d "${TMPDIR:-/tmp}/ry-board.XXXXXX")
trap 'rm -rf "$board"' EXIT
cp examples/board/* "$board"/
program=$PWD/$build/ry-fg20
status=0
(cd "$board" && "$program" "$@") || status=$?
echo
echo "Exit status $status (on a scratch copy of examples/board, removed now)"
if [ -f "$board/QUOTE.ASC" ]; then  # not written by /Q, /S or /?
  echo "--- QUOTE.ASC (shown as UTF-8) ---"
  iconv -f CP437 -t UTF-8 "$board/QUOTE.ASC" 2>/dev/null || cat "$board/QUOTE.ASC"
fi
echo "--- RY-QUOTE.CFG ---"
tr -d '\r' < "$board/RY-QUOTE.CFG"
exit "$status"
