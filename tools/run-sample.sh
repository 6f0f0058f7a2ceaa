#!/usr/bin/env bash
# Builds the program and publishes today's quote from a scratch copy of the
# sample board in examples/board; shows the screen and the plain bulletin.
# Any arguments are passed to the program (for example /C or /TE).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRY_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target ry-fg20 >/dev/null

board=$(mktemp -d "${TMPDIR:-/tmp}/ry-board.XXXXXX")
cp examples/board/* "$board"/
program=$PWD/build/ry-fg20
status=0
(cd "$board" && "$program" "$@") || status=$?
echo
echo "Scratch board: $board (exit status $status)"
echo "--- QUOTE.ASC (shown as UTF-8) ---"
iconv -f CP437 -t UTF-8 "$board/QUOTE.ASC" 2>/dev/null || cat "$board/QUOTE.ASC"
echo "--- RY-QUOTE.CFG ---"
tr -d '\r' < "$board/RY-QUOTE.CFG"
