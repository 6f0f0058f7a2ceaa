#!/usr/bin/env bash
# Other processors: the tree cross-compiled for Linux on 64-bit ARM
# (aarch64), 32-bit ARM (armhf) and 32-bit x86 (i686) with the toolchain
# files of cmake/ and -DRY_WERROR=ON, each with its unit and end-to-end
# tests run by ctest under qemu-user (called by name through the toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR: nothing is registered with the kernel; the
# tests that drive tmux or strace stay with the native build). The program
# alone for s390x (big-endian) and for 32-bit Windows.
#
# Then every Linux program, run under qemu, beside the native one on a
# table of cases, each on a scratch board of its own: the exit status, the
# bytes on standard output and standard error and every file left on the
# board must be the same. On the 32-bit targets also a sparse library of
# more than 4 GiB with a quote at each end.
#
# Builds go to build-cross/ (GoogleTest for each target is built once from
# /usr/src/googletest and kept there). Missing Debian packages are installed
# through tools/install-deps.sh. About 15 minutes on two processors, most of
# it compiling.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib.sh
root=$PWD
out=$root/build-cross
jobs=$(nproc 2>/dev/null || echo 2)

tools/install-deps.sh cross

# name, toolchain file, emulator, what is built (the tests too, or the
# program alone), and a processor of that kind without the vector unit the
# program looks for, on which the tests run once more (- for none).
targets=(
  "aarch64 aarch64-linux-gnu qemu-aarch64 tests -"
  "armhf arm-linux-gnueabihf qemu-arm tests cortex-r5f"
  "i686 i686-linux-gnu qemu-i386 tests pentium3"
  "s390x s390x-linux-gnu qemu-s390x program -"
  "win32 mingw-w64-i686 - program -"
)

# --- Builds -------------------------------------------------------------------

failed_builds=()
for entry in "${targets[@]}"; do
  read -r name toolchain emulator what plain_cpu <<<"$entry"
  log "--- $name: build-cross/$name ($(elapsed))"
  file=$root/cmake/$toolchain.cmake
  options=(-DCMAKE_TOOLCHAIN_FILE="$file" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRY_WERROR=ON)
  if [ "$what" = tests ]; then
    build_gtest "$file" "$out/$name/gtest" "$jobs"
    gtest=$out/$name/gtest-prefix
    options+=(-DRY_BUILD_TESTS=ON -DGTest_DIR="$gtest/lib/cmake/GTest")
  else
    options+=(-DRY_BUILD_TESTS=OFF)
  fi
  build=$out/$name/build
  cmake -S . -B "$build" "${options[@]}" >/dev/null
  if ! cmake --build "$build" -j "$jobs"; then
    failed_builds+=("$name")
    continue
  fi
  if [ "$what" = tests ]; then
    log "--- $name: unit and end-to-end tests under $emulator ($(elapsed))"
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --no-tests=error </dev/null ||
      failed_builds+=("$name tests")
    if [ "$plain_cpu" != - ]; then
      # Once more on a processor without NEON or SSE2: nothing built for
      # them alone may run there.
      log "--- $name: the tests again on a $plain_cpu ($(elapsed))"
      QEMU_CPU=$plain_cpu ctest --test-dir "$build" --output-on-failure -j "$jobs" </dev/null ||
        failed_builds+=("$name tests on a $plain_cpu")
    fi
  fi
done
if [ ${#failed_builds[@]} -gt 0 ]; then
  log "FAILED: ${failed_builds[*]}" >&2
  exit 1
fi

log "--- The native program, for reference (build-cross/native)"
cmake -S . -B "$out/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRY_BUILD_TESTS=OFF >/dev/null
cmake --build "$out/native" -j "$jobs" --target ry-fg20

# --- The programs side by side -------------------------------------------------

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ry-cross.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Libraries made once and linked into the boards that use them.
make_libraries() {
  local lib=$scratch/libraries
  mkdir -p "$lib"
  # Every byte with a rule of its own, in quotes and around them: NUL, a LF
  # alone, a CR right after a LF, ESC, TAB, bytes above 127 (CP437 and
  # UTF-8), lines that look like separators, a line of 79 bytes, and the
  # end mark 26 with bytes after it.
  {
    printf 'Plain first quote\r\n^\r\n'
    printf 'NUL\0inside and \0\0 at the end\0\r\nlone\nfeed and CR after LF\n\rtext\r\n^\r\n'
    printf 'ESC \033[2J TAB\there \xb0\xb1\xb2\xdb box \xc9\xcd\xbb\r\nUTF-8: \xc3\xa9t\xc3\xa9 \xe2\x82\xac\r\n^\r\n'
    printf ' ^\r\n^ \r\n^^\r\n\t^\r\n^\r\n'
    printf '%079d\r\n^\r\n' 0
    printf 'A CR alone\rends a line\r^\r'
    printf 'Last before the end mark\r\n^\r\n\032after the mark\r\n^\r\n'
  } >"$lib/rare.lib"
  # Lines of the longest length a line may have, and one byte more.
  { head -c 32766 /dev/zero | tr '\0' x && printf '\r\n^\r\nshort\r\n^\r\n'; } >"$lib/longest.lib"
  { head -c 32767 /dev/zero | tr '\0' x && printf '\r\n^\r\n'; } >"$lib/too-long.lib"
  # 72 MiB of quotes of every length up to 200 bytes, some with high bytes:
  # mapped and counted on threads.
  local i
  for i in $(seq 0 199); do
    head -c "$i" /dev/zero | tr '\0' 'q'
    [ $((i % 7)) = 0 ] && printf '\xe9\xe8'
    printf '\r\n'
    [ $((i % 3)) = 0 ] && printf '^\r\n'
  done >"$lib/block"
  local block
  block=$(wc -c <"$lib/block")
  for _ in $(seq $(((72 << 20) / block))); do cat "$lib/block"; done >"$lib/large.lib"
  printf 'The last quote of the large library\r\n^\r\n' >>"$lib/large.lib"
  rm "$lib/block"
  # More than 4 GiB, nearly all of it a hole: a quote at each end.
  printf 'First quote of the sparse library\r\n^\r\n' >"$lib/sparse.lib"
  truncate -s $(((4 << 30) + 65536)) "$lib/sparse.lib"
  printf '\r\nLast quote of the sparse library\r\n^\r\n' >>"$lib/sparse.lib"
}

uses() { ln "$scratch/libraries/$1" RY-QUOTE.LIB; }
counter() { printf '%s\r\n%s\r\n' "$1" "$2" >RY-QUOTE.CFG; }

as_is() { :; }
no_counter() { rm RY-QUOTE.CFG; }
no_library() { rm RY-QUOTE.LIB; }
library_is_directory() { rm RY-QUOTE.LIB && mkdir RY-QUOTE.LIB; }
plain_is_directory() { mkdir QUOTE.ASC; }
counter_empty() { : >RY-QUOTE.CFG; }
counter_not_a_number() { printf 'x\r\ny\r\n' >RY-QUOTE.CFG; }
count_of_one() { counter 12345678 1; }
big_numbers() { counter 1E+30 3.5; }
old_bulletins() { printf 'old plain\r\n' >QUOTE.ASC && printf 'old ANSI\r\n' >QUOTE.ANS; }
lower_case_names() {
  mv RY-QUOTE.LIB ry-quote.lib && mv RY-QUOTE.CFG Ry-Quote.Cfg && printf 'old' >quote.asc
}
two_spellings() {
  printf 'lower\r\n^\r\n' >ry-quote.lib && printf 'upper\r\n^\r\n' >RY-QUOTE.LIB && counter 1 1
}
links() {
  mv RY-QUOTE.CFG ../outside/counter && ln -s ../outside/counter RY-QUOTE.CFG &&
    printf 'old' >../outside/plain && ln -s ../outside/plain QUOTE.ASC
}
dated_2040() { touch -d '2040-06-01 12:00' RY-QUOTE.LIB RY-QUOTE.CFG; }
rare() { rm RY-QUOTE.LIB && uses rare.lib && counter "$1" 7; }
rare_2() { rare 2; }
rare_3() { rare 3; }
rare_4() { rare 4; }
rare_6() { rare 6; }
rare_7() { rare 7; }
longest() { rm RY-QUOTE.LIB && uses longest.lib && counter 1 2; }
too_long() { rm RY-QUOTE.LIB && uses too-long.lib && counter 1 1; }
large() { rm RY-QUOTE.LIB && uses large.lib && counter "$1" 1; }
large_first() { large 1; }
large_last() { large 1E+9; }
sparse() { rm RY-QUOTE.LIB && uses sparse.lib && counter "$1" 2; }
sparse_last() { sparse 2; }

# name | setup | switches; a name that begins with "32-bit:" is run on the
# 32-bit targets alone (and the native program).
cases=(
  "no switches|as_is|"
  "/N|as_is|/N"
  "/H|as_is|/H"
  "/C|as_is|/C"
  "/N /H|as_is|/N /H"
  "/C /H, old bulletins|old_bulletins|/C /H"
  "/T3|as_is|/T3"
  "/T15 /C|as_is|/T15 /C"
  "/Q|as_is|/Q"
  "/?|as_is|/?"
  "x/?y|as_is|x/?y"
  "/S|as_is|/S"
  "lower-case switches|as_is|/n /c /t4"
  "--version|as_is|--version"
  "--help|as_is|--help"
  "an unknown option|as_is|-x"
  "/R with a count of one|count_of_one|/R /N /H"
  "values in E notation|big_numbers|/N /H"
  "counter file missing|no_counter|"
  "counter file missing, /Q|no_counter|/Q"
  "counter file empty|counter_empty|"
  "counter file not a number|counter_not_a_number|/N"
  "library missing|no_library|"
  "library is a directory|library_is_directory|"
  "plain bulletin is a directory|plain_is_directory|"
  "names in other cases keep their spelling|lower_case_names|/N /H"
  "lower-case names, /Q|lower_case_names|/Q"
  "the name in capitals wins|two_spellings|/N /H"
  "links stay links|links|/N /H"
  "files dated 2040|dated_2040|/N"
  "files dated 2040, /Q|dated_2040|/Q"
  "rare bytes: NUL, lone LF, CR after LF|rare_2|/N"
  "rare bytes: ESC, TAB, high bytes, UTF-8|rare_3|"
  "rare bytes: separator lookalikes, centred|rare_4|/C"
  "rare bytes: a CR alone|rare_6|/H"
  "rare bytes: before the end mark|rare_7|/C /H"
  "rare bytes counted|rare_2|/Q"
  "a line of 32,766 bytes|longest|/N"
  "a line of 32,766 bytes, /Q|longest|/Q"
  "a line of 32,767 bytes|too_long|/H"
  "a line of 32,767 bytes, /Q|too_long|/Q"
  "72 MiB library, first quote|large_first|/N"
  "72 MiB library, counted|large_first|/Q"
  "72 MiB library, past the last quote|large_last|/N /H"
  "32-bit:sparse 4 GiB library, last quote|sparse_last|/N"
)

# What a directory holds, all the way down: each entry's name, kind, mode,
# and its bytes (files of more than 16 MiB by size) or where it links to.
snapshot() {
  (cd "$1" && find . -mindepth 1 -printf '%P %y %m %s %l\n' | LC_ALL=C sort |
    while read -r name kind mode size link; do
      case "$kind" in
        f) [ "$size" -gt $((16 << 20)) ] && printf '%s %s %s bytes\n' "$name" "$mode" "$size" ||
          printf '%s %s %s\n' "$name" "$mode" "$(md5sum <"$name" | cut -c1-32)" ;;
        l) printf '%s -> %s\n' "$name" "$link" ;;
        *) printf '%s <%s> %s\n' "$name" "$kind" "$mode" ;;
      esac
    done)
}

# run_side SIDE BITS PROGRAM...: every case on boards of SIDE's own; what
# each run left goes to $scratch/SIDE/N.{status,out,err,files}, with the
# board's directory in messages written as <board>.
run_side() {
  local side=$1 bits=$2 n=0 entry name setup switches
  shift 2
  for entry in "${cases[@]}"; do
    n=$((n + 1))
    IFS='|' read -r name setup switches <<<"$entry"
    [[ "$name" == 32-bit:* && "$bits" != 32 && "$side" != native ]] && continue
    local dir=$scratch/$side/case-$n status=0
    mkdir -p "$dir/board" "$dir/outside"
    cp examples/board/* "$dir/board"/
    (cd "$dir/board" && "$setup")
    # shellcheck disable=SC2086  # the switches are words
    local result=$scratch/$side/$n
    (cd "$dir/board" && "$@" $switches </dev/null >"$result.out" 2>"$result.raw") || status=$?
    chmod -R u+rw "$dir"
    echo "$status" >"$result.status"
    sed "s|$dir|<board>|g" "$result.raw" >"$result.err"
    snapshot "$dir" >"$result.files"
    rm -rf "$dir"
  done
}

log "--- Libraries for the comparison ($(elapsed))"
make_libraries

log "--- Every program on ${#cases[@]} cases ($(elapsed))"
sides=(native)
run_side native 64 "$out/native/ry-fg20" &
pids=($!)
for entry in "${targets[@]}"; do
  read -r name toolchain emulator what plain_cpu <<<"$entry"
  [ "$emulator" = - ] && continue
  bits=64
  case "$name" in armhf | i686) bits=32 ;; esac
  sides+=("$name")
  run_side "$name" "$bits" "$emulator" "$out/$name/build/ry-fg20" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

passed=0
failed=0
for side in "${sides[@]:1}"; do
  n=0
  same=0
  for entry in "${cases[@]}"; do
    n=$((n + 1))
    IFS='|' read -r name setup switches <<<"$entry"
    [[ "$name" == 32-bit:* && ! -f "$scratch/$side/$n.status" ]] && continue
    problems=()
    cmp -s "$scratch/native/$n.status" "$scratch/$side/$n.status" ||
      problems+=("exit status $(cat "$scratch/native/$n.status") native, $(cat "$scratch/$side/$n.status") here")
    cmp -s "$scratch/native/$n.out" "$scratch/$side/$n.out" || problems+=("standard output differs")
    cmp -s "$scratch/native/$n.err" "$scratch/$side/$n.err" || problems+=("standard error differs")
    cmp -s "$scratch/native/$n.files" "$scratch/$side/$n.files" || problems+=("files differ")
    if [ ${#problems[@]} -eq 0 ]; then
      passed=$((passed + 1))
      same=$((same + 1))
    else
      failed=$((failed + 1))
      log "FAIL $side: $name: ${problems[*]}"
      diff "$scratch/native/$n.err" "$scratch/$side/$n.err" | head -6 || true
      diff "$scratch/native/$n.files" "$scratch/$side/$n.files" | head -10 || true
    fi
  done
  log "$side: $same of the cases the same as native"
done

log "The cross stage took $(elapsed)."
log "cross: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
