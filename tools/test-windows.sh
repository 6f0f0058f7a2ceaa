#!/usr/bin/env bash
# The Windows build: configures the tree for mingw-w64 (statically linked:
# the .exe needs no DLL beside it) in build-win/build, builds the program,
# its unit tests and the helpers of tests/windows, and runs the tests with
# ctest under wine. The program runs on scratch copies of
# examples/board with its standard output redirected, beside the Linux build
# on an identical copy with the same switches: exit status, the bytes on
# standard output and every file left on the board must be the same. Then
# what only Windows has: a file another program holds (the run fails and
# takes back what it replaced), a run killed between two replacements (the
# next one restores the board), a hidden bulletin, and a console in a
# terminal (tmux): the screen the Linux build shows, whatever the console's
# code page, its colours in the console's cells, the console left as it
# was; and waiting for a key. The stage takes one to two minutes, installs included.
#
# WINE=0 builds without running anything. Where wine cannot be installed or
# does not start, the stage builds only and says that it skipped the runs.
# Missing Debian packages are installed through tools/install-deps.sh. The
# helper programs of the Windows-only checks are in tests/windows.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
root=$PWD
out=$root/build-win
jobs=$(nproc 2>/dev/null || echo 2)
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# --- What the stage needs ---------------------------------------------------

tools/install-deps.sh windows tmux=tmux unzip=unzip groff=groff-base

find_wine() {
  for candidate in wine64 /usr/lib/wine/wine64 wine; do
    if command -v "$candidate" >/dev/null 2>&1; then
      command -v "$candidate"
      return 0
    fi
  done
  return 1
}
wine=""
if [ "${WINE:-1}" != 0 ]; then
  if ! wine=$(find_wine); then
    tools/install-deps.sh build wine64=wine64 || log "(wine could not be installed)"
  fi
  wine=$(find_wine) || wine=""
fi
log "Tools ready after $(elapsed)"

passed=0
failed=0
# expect NAME WANTED-STATUS ACTUAL-STATUS [CHECK...]: the status, and CHECK
# (a command) succeeding.
expect() {
  local name=$1 wanted=$2 actual=$3
  shift 3
  if [ "$wanted" != "$actual" ]; then
    failed=$((failed + 1))
    log "FAIL $name: status $actual, wanted $wanted"
  elif [ $# -gt 0 ] && ! "$@"; then
    failed=$((failed + 1))
    log "FAIL $name: status $actual as wanted, but not: $*"
  else
    passed=$((passed + 1))
    log "ok   $name (status $actual)"
  fi
}

# --- Builds -----------------------------------------------------------------

log "--- GoogleTest for Windows (build-win/gtest)"
build_gtest "$toolchain" "$out/gtest" "$jobs"
gtest=$out/gtest-prefix

# The same tree as on Linux: the program, the unit tests that apply to
# Windows and the helpers of tests/windows; ctest runs the tests through the
# toolchain's emulator (wine).
log "--- Program, unit tests and helpers for Windows (build-win/build)"
build=$out/build
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGTest_DIR="$gtest/lib/cmake/GTest" -DRY_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
exe=$build/ry-fg20.exe
test_exe=$build/tests/ry-fg20-test.exe  # the test build, with the hooks
helpers=$build/tests/windows

# Only DLLs of Windows itself: no runtime of the compiler.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
log "Imports: $(echo $dlls)"
for dll in $dlls; do
  case "${dll,,}" in
    kernel32.dll | advapi32.dll | msvcrt.dll | user32.dll | ucrtbase.dll | api-ms-win-*) ;;
    *)
      log "FAILED: ry-fg20.exe needs $dll" >&2
      exit 1
      ;;
  esac
done

log "--- The ZIP package (cpack -G ZIP in build-win/build)"
rm -f "$build"/ry-fg20-*.zip
(cd "$build" && cpack -G ZIP >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; log "FAILED: cpack -G ZIP" >&2; exit 1; }
version=$(sed -n 's/^project(ry-fg20 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$build/ry-fg20-$version-windows-x64.zip
top=ry-fg20-$version-windows-x64
unpacked=$out/zip
rm -rf "$unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$zip")
zip_holds_its_files() {
  [ "$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort | tr '\n' ' ')" = \
    "$top/README.md $top/docs/bulletin.png $top/docs/console.png $top/examples/board/RY-QUOTE.CFG $top/examples/board/RY-QUOTE.LIB $top/ry-fg20.exe $top/ry-fg20.txt " ] &&
    cmp -s "$unpacked/$top/README.md" README.md &&
    cmp -s "$unpacked/$top/examples/board/RY-QUOTE.LIB" examples/board/RY-QUOTE.LIB &&
    cmp -s "$unpacked/$top/examples/board/RY-QUOTE.CFG" examples/board/RY-QUOTE.CFG
}
readme_names_zip() { grep -qF "$(basename "$zip")" README.md; }
expect "the README names the ZIP as it is made ($(basename "$zip"))" 0 0 readme_names_zip
expect "$(basename "$zip") holds the program, the README, the manual as text and the sample board" 0 0 zip_holds_its_files
# The manual as text: its sections, the project's version, CR LF line ends
# and no byte a text editor would not show (overstriking, escapes).
manual_is_text() {
  local text=$unpacked/$top/ry-fg20.txt
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS"; do
    grep -q "^$section"$'\r$' "$text" || return 1
  done
  grep -q "^ry-fg20 $version " "$text" && ! grep -q $'[^\r]$' "$text" &&
    ! LC_ALL=C grep -q $'[\x01-\x08\x1b]' "$text"
}
expect "ry-fg20.txt is the manual page as plain text" 0 0 manual_is_text

if [ -z "$wine" ]; then
  log "Built in $(elapsed)."
  if [ "${WINE:-1}" = 0 ]; then
    log "SKIPPED running under wine (WINE=0): cross-compiled only."
  else
    log "SKIPPED running under wine: wine is not installed here. Cross-compiled only."
  fi
  [ "$failed" -eq 0 ]
  exit 0
fi

log "--- The program for Linux, for reference (build-win/linux)"
cmake -S . -B "$out/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRY_BUILD_TESTS=OFF >/dev/null
cmake --build "$out/linux" -j "$jobs" --target ry-fg20
linux_exe=$out/linux/ry-fg20

# --- Under wine ---------------------------------------------------------------

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ry-windows.XXXXXX")
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")
cleanup() {
  [ -z "${tmux_socket:-}" ] || tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  "$wineserver" -k >/dev/null 2>&1 || true  # this prefix's server only
  rm -rf "$scratch"
}
trap cleanup EXIT

log "--- Starting wine ($wine)"
mkdir -p "$WINEPREFIX"
if ! "$wine" wineboot.exe -i >"$scratch/wineboot.log" 2>&1 ||
  ! "$wine" "$exe" /? </dev/null >"$scratch/probe.out" 2>"$scratch/probe.err" ||
  [ ! -s "$scratch/probe.out" ]; then
  cat "$scratch/wineboot.log" "$scratch/probe.err" >&2 || true
  log "Built in $(elapsed)."
  log "SKIPPED running under wine: wine does not start programs here. Cross-compiled only."
  [ "$failed" -eq 0 ]
  exit 0
fi
log "wine ready after $(elapsed)"

log "--- Unit tests under wine (ctest)"
if ! ctest --test-dir "$build" --output-on-failure -j "$jobs" --no-tests=error </dev/null; then
  log "FAILED: the unit tests under wine" >&2
  exit 1
fi


# What a directory holds, all the way down: each entry's name, kind, and its
# bytes or where it links to.
snapshot() {
  (cd "$1" && find . -mindepth 1 -printf '%P %y %l\n' | LC_ALL=C sort | while read -r name kind link; do
    case "$kind" in
      f) printf '%s %s\n' "$name" "$(md5sum <"$name" | cut -c1-32)" ;;
      l) printf '%s -> %s\n' "$name" "$link" ;;
      *) printf '%s <%s>\n' "$name" "$kind" ;;
    esac
  done)
}

fresh_board() {
  rm -rf "$1"
  mkdir -p "$1"
  cp examples/board/* "$1"/
}

# compare NAME SETUP SWITCHES...: both builds, each on a board of its own
# that SETUP (a shell function, run in the board) prepared; a directory
# "../outside" beside the board is compared too.
compare() {
  local name=$1 setup=$2
  shift 2
  local dir=$scratch/case-$((passed + failed)) side
  local -A status
  for side in linux windows; do
    fresh_board "$dir/$side/board"
    mkdir "$dir/$side/outside"
    (cd "$dir/$side/board" && "$setup")
    local program=("$linux_exe")
    [ "$side" = windows ] && program=("$wine" "$exe")
    status[$side]=0
    (cd "$dir/$side/board" && "${program[@]}" "$@" </dev/null >"$dir/$side.out" 2>"$dir/$side.err") ||
      status[$side]=$?
    # Put back what the setup took away, so that the boards can be read.
    chmod -R u+rw "$dir/$side"
  done
  local problems=()
  [ "${status[linux]}" = "${status[windows]}" ] ||
    problems+=("exit status: Linux ${status[linux]}, Windows ${status[windows]}")
  cmp -s "$dir/linux.out" "$dir/windows.out" || problems+=("standard output differs")
  [ "$(snapshot "$dir/linux")" = "$(snapshot "$dir/windows")" ] || problems+=("files differ")
  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1))
    log "ok   $name (status ${status[linux]}, $(wc -c <"$dir/linux.out") bytes out)"
  else
    failed=$((failed + 1))
    log "FAIL $name: ${problems[*]}"
    diff <(od -c "$dir/linux.out") <(od -c "$dir/windows.out") | head -20 || true
    diff <(snapshot "$dir/linux") <(snapshot "$dir/windows") || true
    head -c 2000 "$dir/windows.err"
  fi
}

as_is() { :; }
no_counter() { rm RY-QUOTE.CFG; }
no_library() { rm RY-QUOTE.LIB; }
library_is_directory() { rm RY-QUOTE.LIB && mkdir RY-QUOTE.LIB; }
plain_is_directory() { mkdir QUOTE.ASC; }
counter_read_only() { chmod a-w RY-QUOTE.CFG; }
counter_empty() { : >RY-QUOTE.CFG; }
long_line() { { head -c 32767 /dev/zero | tr '\0' x && printf '\r\n^\r\n'; } >RY-QUOTE.LIB; }
big_numbers() { printf '12345678\r\n1\r\n' >RY-QUOTE.CFG; }
lower_case_names() {
  mv RY-QUOTE.LIB ry-quote.lib && mv RY-QUOTE.CFG Ry-Quote.Cfg && printf 'old' >quote.asc
}
two_spellings() {
  printf 'lower\r\n^\r\n' >ry-quote.lib && printf 'upper\r\n^\r\n' >RY-QUOTE.LIB &&
    printf '1\r\n1\r\n' >RY-QUOTE.CFG
}
old_bulletins() { printf 'old plain\r\n' >QUOTE.ASC && printf 'old ANSI\r\n' >QUOTE.ANS; }
links() {
  mv RY-QUOTE.CFG ../outside/counter && ln -s ../outside/counter RY-QUOTE.CFG &&
    printf 'old' >../outside/plain && ln -s ../outside/plain QUOTE.ASC
}

log "--- Redirected output, Linux and Windows builds side by side"
compare "no switches" as_is
compare "/N" as_is /N
compare "/H" as_is /H
compare "/C" as_is /C
compare "/N /H" as_is /N /H
compare "/C /H, old bulletins" old_bulletins /C /H
compare "/T3" as_is /T3
compare "/Q" as_is /Q
compare "/?" as_is /?
compare "x/?y" as_is x/?y
compare "/S" as_is /S
compare "/R with values in E notation" big_numbers /R /N /H
compare "counter file missing" no_counter
compare "counter file missing, /Q" no_counter /Q
compare "library missing" no_library
compare "library is a directory" library_is_directory
compare "plain bulletin is a directory" plain_is_directory
compare "counter file read-only" counter_read_only
compare "counter file empty" counter_empty
compare "line too long" long_line /H
compare "names in other cases keep their spelling" lower_case_names /N /H
compare "the name in capitals wins" two_spellings /N /H
compare "links stay links, their targets get the content" links /N /H

log "--- Advice in Windows' own words, followed under wine where it can be"
# The hints and warnings give cmd and PowerShell forms, never printf, sed or
# iconv; the cmd form of the counter file is run as the advice gives it,
# and the board must then run.
twelve_quotes() {
  for n in $(seq 12); do printf 'Q%d\r\n^\r\n' "$n"; done >RY-QUOTE.LIB
}
# advised SETUP SWITCHES...: a board prepared by SETUP, the Windows build
# run on it with SWITCHES; its board in $advice_board, standard error in
# $advice_board.err.
advised() {
  local setup=$1
  shift
  advice_board=$scratch/advice-$((passed + failed))
  fresh_board "$advice_board"
  (cd "$advice_board" && "$setup")
  (cd "$advice_board" && "$wine" "$exe" "$@" </dev/null >/dev/null 2>"$advice_board.err") || true
}
# follow_cmd MARKER: runs the cmd /c "..." that follows MARKER in the
# advice, as cmd runs it; fails when there is none.
follow_cmd() {
  local command
  command=$(sed -n "s/.*$1cmd \/c \"\([^\"]*\)\".*/\1/p" "$advice_board.err" | head -1)
  [ -n "$command" ] || { cat "$advice_board.err"; return 1; }
  (cd "$advice_board" && "$wine" cmd.exe /c "$command" </dev/null >/dev/null 2>&1)
}
windows_words() {
  ! grep -Eq "printf|sed -i|iconv" "$advice_board.err" || { cat "$advice_board.err"; return 1; }
}
board_runs() {
  (cd "$advice_board" && "$wine" "$exe" "$@" </dev/null >/dev/null 2>"$advice_board.after") &&
    [ ! -s "$advice_board.after" ]
}
counter_made() {
  windows_words && follow_cmd "make one there with " &&
    [ "$(od -An -c "$advice_board/RY-QUOTE.CFG" | tr -s ' ')" = " 1 \r \n 0 \r \n" ] &&
    board_runs /Q && board_runs /N /H
}
advised no_counter /N /H
expect "no counter file: the cmd form of the hint, run by cmd, makes one that runs" 0 0 counter_made
lf_counter() { twelve_quotes && printf '5\n12\n' >RY-QUOTE.CFG; }
counter_meant() {
  windows_words && follow_cmd "to publish quote 5 next, write: " &&
    [ "$(od -An -c "$advice_board/RY-QUOTE.CFG" | tr -s ' ')" = " 5 \r \n 1 2 \r \n" ] &&
    board_runs /N /H && grep -q '^Q5' "$advice_board/QUOTE.ASC"
}
advised lf_counter /Q
expect "a counter file with LF ends, counted: the cmd form publishes the quote meant" 0 0 counter_meant
lf_library() { printf 'A\n^\nB\n^\n' >ry-quote.lib && rm RY-QUOTE.LIB; }
powershell_line_ends() {
  windows_words && grep -q 'ry-quote.lib: .*\$f = "\$PWD\\ry-quote.lib"; .*-replace' "$advice_board.err"
}
advised lf_library /Q
expect "a library with LF ends: the PowerShell conversion, named as the board spells it" 0 0 powershell_line_ends
utf8_library() { printf 'caf\303\251\r\n^\r\n' >RY-QUOTE.LIB; }
powershell_cp437() { windows_words && grep -q 'GetEncoding(437)' "$advice_board.err"; }
advised utf8_library /Q
expect "a UTF-8 library: the PowerShell conversion to CP437" 0 0 powershell_cp437

log "--- Windows' own behaviour"
# A counter file that another program holds open without letting it be
# replaced: the run fails with 70 and takes back the bulletins it had
# already put in place.

# held NAME SETUP: the counter file, replaced last, is held.
held() {
  local name=$1 setup=$2 board=$scratch/held-$((passed + failed))
  fresh_board "$board"
  (cd "$board" && "$setup")
  local before status=0 holder
  before=$(snapshot "$board")
  (cd "$board" && exec "$wine" "$helpers/ry_hold_file.exe" RY-QUOTE.CFG HELD.FLG) &
  holder=$!
  for _ in $(seq 300); do [ -e "$board/HELD.FLG" ] && break; sleep 0.05; done
  if [ -e "$board/HELD.FLG" ]; then
    (cd "$board" && "$wine" "$exe" /N /H </dev/null >/dev/null 2>&1) || status=$?
  else
    status="(the holder did not start)"
  fi
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  rm -f "$board/HELD.FLG"
  unchanged() { [ "$before" = "$(snapshot "$board")" ]; }
  expect "$name" 70 "$status" unchanged
}
held "a held counter file fails the run; the bulletins replaced are put back" old_bulletins
held "a held counter file fails the run; the bulletins made are removed" as_is

# A run killed between two replacements (a hook of the test build of the
# program ends it at once, as a kill would, after its first or its second):
# it leaves its commit record, and the next run first puts back one whole
# board, then does its own work - the board ends exactly as after one clean
# run, with nothing beside.
killed() {
  local swaps=$1 board=$scratch/killed-$1 reference=$scratch/killed-$1-reference status=0
  for dir in "$board" "$reference"; do
    fresh_board "$dir"
    (cd "$dir" && old_bulletins)
  done
  (cd "$reference" && "$wine" "$exe" /N /H </dev/null >/dev/null 2>&1) || status=$?
  (cd "$board" && RY_FG20_TEST_DIE_AFTER_SWAP=$swaps "$wine" "$test_exe" /N /H </dev/null >/dev/null 2>&1) ||
    status=$?
  left_record() { [ -f "$board/.ry-fg20-commit" ]; }
  expect "killed after replacement $swaps of 3: the commit record is left" 137 "$status" left_record
  status=0
  (cd "$board" && "$wine" "$exe" /N /H </dev/null >/dev/null 2>&1) || status=$?
  whole() { [ "$(snapshot "$board")" = "$(snapshot "$reference")" ]; }
  expect "killed after replacement $swaps of 3: the next run restores the board first" 0 "$status" whole
}
killed 1
killed 2

# A bulletin the board keeps hidden stays hidden once replaced.
board=$scratch/hidden
fresh_board "$board"
(cd "$board" && old_bulletins)
cp "$exe" "$board/ry-fg20.exe"
printf '@attrib +h QUOTE.ASC\r\n@ry-fg20.exe /N /H\r\n@echo status %%errorlevel%%\r\n@attrib QUOTE.ASC\r\n' \
  >"$board/hidden.cmd"
(cd "$board" && "$wine" cmd.exe /c hidden.cmd) </dev/null 2>/dev/null | tr -d '\r' >"$scratch/hidden.out" || true
rm -f "$board/ry-fg20.exe" "$board/hidden.cmd"
hidden_kept() {
  grep -q '^status 0$' "$scratch/hidden.out" && grep -Eq '^A? +H .*QUOTE\.ASC$' "$scratch/hidden.out" &&
    [ "$(cat "$board/QUOTE.ASC")" != "$(printf 'old plain\r\n')" ] &&
    [ "$(find "$board" -name '.*' | wc -l)" = 0 ]
}
expect "a hidden bulletin is replaced and stays hidden" 0 0 hidden_kept

# The ZIP unpacked: its program publishes on its sample board.
cp -r "$unpacked/$top" "$scratch/unzipped"
status=0
(cd "$scratch/unzipped/examples/board" && "$wine" ../../ry-fg20.exe /N </dev/null >/dev/null 2>&1) || status=$?
published_from_zip() {
  [ -s "$scratch/unzipped/examples/board/QUOTE.ASC" ] && [ -s "$scratch/unzipped/examples/board/QUOTE.ANS" ] &&
    [ "$(head -n 1 "$scratch/unzipped/examples/board/RY-QUOTE.CFG" | tr -d '\r')" = \
      $(($(head -n 1 examples/board/RY-QUOTE.CFG | tr -d '\r') + 1)) ]
}
expect "the unpacked ZIP's program publishes on its sample board" 0 "$status" published_from_zip

# The README's Task Scheduler command (schtasks /tr: what the task runs),
# run as the task would, with the ZIP unpacked where the README puts it:
# it publishes in the board's directory, and its status is the program's.
task=$(sed -n 's/^schtasks \/create .* \/tr "cmd \/c \(.*\)"$/\1/p' README.md)
drive_c=$WINEPREFIX/drive_c
task_board=$drive_c/BBS/QUOTES
mkdir -p "$drive_c/ry-fg20"
cp -r "$unpacked/$top" "$drive_c/ry-fg20/"
fresh_board "$task_board"
status=0
(cd "$scratch" && "$wine" cmd.exe /c "$task" </dev/null >/dev/null 2>&1) || status=$?
task_published() {
  [ -n "$task" ] && [ -s "$task_board/QUOTE.ASC" ] &&
    [ "$(head -n 1 "$task_board/RY-QUOTE.CFG" | tr -d '\r')" = 2 ]
}
expect "the README's scheduled task publishes in C:\\BBS\\QUOTES (${task:-no schtasks line in README.md})" 0 "$status" task_published
rm "$task_board/RY-QUOTE.CFG"
status=0
(cd "$scratch" && "$wine" cmd.exe /c "$task" </dev/null >/dev/null 2>&1) || status=$?
expect "the scheduled task's result is the program's exit status (no counter file: 53)" 53 "$status"

# In a console, which wine makes of a terminal (tmux, 80 x 25): the screen
# the terminal shows is the Linux build's, glyph for glyph, whatever the
# console's code page; the console's cells hold the screen's colours; and
# the program leaves the console's mode, code page and colours as they were.
# in_terminal NAME DIR COMMAND: runs COMMAND in DIR in a fresh terminal and
# leaves its rows in $scratch/NAME.screen.
in_terminal() {
  local name=$1 dir=$2 command=$3
  LC_ALL=C.UTF-8 tmux -u -L "$tmux_socket" new-session -d -x 80 -y 25 -s "$name" \
    "cd '$dir' && $command; touch '$scratch/$name.done'; sleep 600"
  for _ in $(seq 1200); do [ -e "$scratch/$name.done" ] && break; sleep 0.05; done
  LC_ALL=C.UTF-8 tmux -u -L "$tmux_socket" capture-pane -p -t "$name" >"$scratch/$name.screen"
  tmux -L "$tmux_socket" kill-session -t "$name"
  [ -e "$scratch/$name.done" ]
}
# on_console NAME SWITCHES CODE-PAGE: the Windows build and the Linux build
# each on a fresh board; the console's state before and after, and its
# window's cells, in $scratch/NAME.modes.
on_console() {
  local name=$1 switches=$2 page=$3 board=$scratch/$1
  fresh_board "$board-linux"
  fresh_board "$board"
  cp "$exe" "$helpers/ry_console_mode.exe" "$board"/
  in_terminal "$name-linux" "$board-linux" "'$linux_exe' $switches" || return 1
  in_terminal "$name" "$board" "'$wine' cmd.exe /c 'chcp $page >nul & ry_console_mode.exe $name.modes \
& ry-fg20.exe $switches & ry_console_mode.exe $name.modes screen'" || return 1
  mv "$board/$name.modes" "$scratch/$name.modes"
}
# The screen as the Linux build's terminal shows it, and the console put back.
same_screen() {
  local name=$1
  cmp -s "$scratch/$name-linux.screen" "$scratch/$name.screen" || {
    diff "$scratch/$name-linux.screen" "$scratch/$name.screen" | head -20
    return 1
  }
  [ "$(sed -n 1p "$scratch/$name.modes")" = "$(sed -n 2p "$scratch/$name.modes")" ]
}
# attributes NAME ROW COLUMN COUNT: the attributes of COUNT cells of the
# console's window from ROW and COLUMN, one string.
attributes() {
  sed -n "s/^attr $2: //p" "$scratch/$1.modes" | cut -d' ' -f"$3-$(($3 + $4 - 1))"
}
repeat() { printf "$1%.0s " $(seq "$2") | sed 's/ $//'; }
# The frame dark grey, the quote in /TE's yellow, the rest light grey.
quote_colours() {
  same_screen quote && [ "$(attributes quote 1 1 80)" = "$(repeat 08 80)" ] &&
    [ "$(attributes quote 5 1 56)" = "$(repeat 0e 56)" ] &&
    [ "$(attributes quote 5 57 24)" = "$(repeat 07 24)" ]
}
# Each "Color x" of the chart in its colour x.
chart_colours() {
  same_screen chart || return 1
  local x row column
  for x in 1 2 3 4 5 6 7 8 9 A B C D E F; do
    row=$(grep -n "^row [0-9]*: .*Color $x" "$scratch/chart.modes" | head -1 | sed 's/^[0-9]*:row \([0-9]*\):.*/\1/')
    [ -n "$row" ] || return 1
    column=$(sed -n "s/^row $row: //p" "$scratch/chart.modes" | awk -v w="Color $x" '{ print index($0, w) }')
    [ "$(attributes chart "$row" "$column" 7)" = "$(repeat "0${x,,}" 7)" ] || {
      echo "Color $x (row $row, column $column): $(attributes chart "$row" "$column" 7)"
      return 1
    }
  done
}
if command -v tmux >/dev/null 2>&1; then
  tmux_socket=ry-windows-$$
  if ! on_console quote /TE 850; then
    log "SKIPPED the console checks: wine gives no console in a terminal here"
  else
    expect "in a console of code page 850: the screen as on Linux, its colours in the cells, the console as it was ($(sed -n 1p "$scratch/quote.modes"))" \
      0 0 quote_colours
    on_console chart /S 65001 || true
    expect "in a console of code page 65001: the colour chart as on Linux, each colour in its cells" 0 0 chart_colours
  fi
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
else
  log "SKIPPED the console checks: no tmux here"
fi

log "The Windows stage took $(elapsed)."
log "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
