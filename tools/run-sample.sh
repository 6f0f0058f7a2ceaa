#!/usr/bin/env bash
# Builds the program in build-sample/ (its own build directory: the test
# suite's build/ is left alone) and publishes today's quote from a scratch
# copy of the sample board in examples/board; shows the screen, then says
# what the run published: the bulletins, the plain one shown, and the
# counter before and after. The scratch board is removed at the end. Any
# arguments are passed to the program (for example /C or /TE).
# The build's output goes to build-sample/build.log, shown when it fails;
# on a terminal, what was on it is scrolled up before the program draws its
# screen, and the report comes below that screen.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build
build=build-sample
mkdir -p "$build"
echo "Building $build/ry-fg20 (output in $build/build.log)"
if ! {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRY_BUILD_TESTS=OFF &&
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target ry-fg20
} >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  echo "The build failed (its output above, also in $build/build.log)" >&2
  exit 1
fi

board=$(mktemp -d "${TMPDIR:-/tmp}/ry-board.XXXXXX")
trap 'rm -rf "$board"' EXIT
cp examples/board/* "$board"/
counter_before=$(tr -d '\r' <"$board/RY-QUOTE.CFG" | paste -sd' ')
program=$PWD/$build/ry-fg20
if [ -t 1 ]; then
  # The screen is drawn from the terminal's top row: scroll what is there
  # into the terminal's history first.
  rows=$(tput lines 2>/dev/null || echo 25)
  for _ in $(seq "$rows"); do echo; done
fi
status=0
(cd "$board" && "$program" "$@") || status=$?
[ -t 1 ] && printf '\033[25;1H\n'  # below the program's 25 rows

echo "ry-fg20${*:+ $*}: exit status $status, on a scratch copy of examples/board (now removed)"
published=()
for bulletin in QUOTE.ASC QUOTE.ANS; do
  [ -f "$board/$bulletin" ] && published+=("$bulletin ($(wc -c <"$board/$bulletin") bytes)")
done
if [ ${#published[@]} -eq 0 ]; then
  echo "Published: nothing (no bulletin written)"
else
  (IFS=,; echo "Published: ${published[*]}" | sed "s/,/, /g")
fi
echo "RY-QUOTE.CFG: $counter_before before, $(tr -d '\r' <"$board/RY-QUOTE.CFG" | paste -sd' ') after (next quote, quotes counted)"
if [ -f "$board/QUOTE.ASC" ]; then
  echo "--- QUOTE.ASC (shown as UTF-8) ---"
  iconv -f CP437 -t UTF-8 "$board/QUOTE.ASC" 2>/dev/null || cat "$board/QUOTE.ASC"
fi
exit "$status"
