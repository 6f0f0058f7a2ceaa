#!/usr/bin/env bash
# Speed and memory of the program, each figure a ratio to a yardstick run
# on the same machine: /Q and skipping to the last quote on generated
# libraries of 512 MiB and 2 GiB against `wc -l` (a memchr line counter),
# warm and with the file evicted from the page cache first; single-thread
# /Q pinned to one CPU, with the library as just written and as read from
# the disk (the system holds the two in pages of different sizes); start-up against `cat` of the sample library;
# publishing on the sample board, and on a board of 5,000 CP437 quotes whose
# first quote is a box, against the least any program must do to put three
# small files durably in place (bench/durability_floor.cpp); and publishing
# from a large library against `fortune` on the same quotes indexed with
# strfile; then that every run on the large library succeeds within 16 MiB
# of private memory (ulimit -d 16384). Each large library comes twice: the
# clean one (words, no byte above 127) and one like a sysop's (CP437 text
# with accented letters and box drawing, ANSI colour codes, a "^" inside a
# line about every 3 KB; make_library --cp437). Every ratio is taken per
# round, the two commands alternating first and second, and printed as min /
# median / max over the rounds; a median above its target is marked MISSES.
# Builds in Release; installs hyperfine and fortune-mod with apt-get when run
# as root.
# Usage: bench/run.sh [SIZES_MIB, default "512 2048"]; ROUNDS=n (default 11);
# KINDS="clean cp437" (the libraries, default both)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=${1:-"512 2048"}
rounds=${ROUNDS:-11}
kinds=${KINDS:-"clean cp437"}

tools/install-deps.sh build hyperfine=hyperfine /usr/bin/time=time libbenchmark-dev \
  strfile=fortune-mod

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRY_BUILD_TESTS=OFF -DRY_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
root=$PWD
program=$root/build-bench/ry-fg20
floor=$root/build-bench/bench/durability_floor
fortune=/usr/games/fortune

work=$(mktemp -d "${TMPDIR:-/tmp}/ry-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp examples/board/RY-QUOTE.LIB "$work/SAMPLE.LIB"

# The per-round ratios of A to B: each round times both with hyperfine
# (one warm-up, three runs each, the median kept), A first in even rounds
# and B first in odd ones. Prints min / median / max of the ratios.
stats() { sort -g | awk '{a[NR]=$1} END {m = NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2;
                                         printf "%.2f %.2f %.2f\n", a[1], m, a[NR]}'; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
compare() {
  local label=$1 dir=$2 a=$3 b=$4 prepare=${5:-true} target=${6:-}
  local ratios=() as=() bs=()
  for ((r = 0; r < rounds; r++)); do
    local first=$a second=$b
    if ((r % 2)); then first=$b second=$a; fi
    (cd "$dir" && hyperfine -N --style none --warmup 1 --runs 3 --prepare "sh -c \"$prepare\"" \
      --export-json "$work/round.json" "$first" "$second" >/dev/null 2>&1)
    local t1 t2 ta tb
    t1=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$work/round.json")
    t2=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][1]["median"])' "$work/round.json")
    if ((r % 2)); then ta=$t2 tb=$t1; else ta=$t1 tb=$t2; fi
    as+=("$ta"); bs+=("$tb")
    ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN {printf "%.4f", a / b}')")
  done
  read -r lo mid hi < <(printf '%s\n' "${ratios[@]}" | stats)
  local mark=""
  if [ -n "$target" ]; then
    mark="(<= $target)"
    if awk -v m="$mid" -v t="$target" 'BEGIN {exit !(m > t)}'; then mark="$mark MISSES"; fi
  fi
  printf '%-52s %8.1f ms %8.1f ms  %5s x  [%s .. %s] %s\n' "$label" \
    "$(printf '%s\n' "${as[@]}" | median | awk '{print $1 * 1000}')" \
    "$(printf '%s\n' "${bs[@]}" | median | awk '{print $1 * 1000}')" \
    "$mid" "$lo" "$hi" "$mark"
}

echo "line scanner: $(build-bench/bench/ry_microbench --benchmark_filter=numberText --benchmark_min_time=0.01 2>&1 | awk '/line_scanner/ {print $2}'), $rounds rounds per figure"
printf '%-52s %11s %11s  %7s  %s\n' "figure" "program" "yardstick" "median" "[min .. max] (target)"

compare "/? vs cat of the sample library" "$work" "$program /?" "cat SAMPLE.LIB" true 0.6

board=$work/board
mkdir "$board"
cp examples/board/* "$board"/
cp examples/board/RY-QUOTE.CFG "$work/SAMPLE.CFG"
compare "publishing the sample board vs the floor" "$board" "$program /N" "$floor" \
  "cp $work/SAMPLE.CFG $board/RY-QUOTE.CFG" 1.1

# A board of 5,000 CP437 quotes, the first a box of box drawing.
big=$work/cp437-board
mkdir "$big"
quotes=$(build-bench/bench/make_library --cp437 --quotes 5000 0 "$big/RY-QUOTE.LIB")
printf '1\r\n%s\r\n' "$quotes" > "$work/BIG.CFG"
compare "publishing a 5,000-quote CP437 board vs the floor" "$big" "$program /N" "$floor" \
  "cp $work/BIG.CFG $big/RY-QUOTE.CFG" 1.2

for size in $sizes; do
  for kind in $kinds; do
  lib=$work/$size
  mkdir "$lib"
  flag=""
  if [ "$kind" = cp437 ]; then flag=--cp437; fi
  quotes=$(build-bench/bench/make_library $flag "$size" "$lib/RY-QUOTE.LIB")
  reset_last="printf '$quotes\\r\\n$quotes\\r\\n' > $lib/RY-QUOTE.CFG"
  evict="dd if=$lib/RY-QUOTE.LIB iflag=nocache count=0 status=none"
  sh -c "$reset_last"
  cat "$lib/RY-QUOTE.LIB" >/dev/null  # into the page cache
  echo "-- $kind library of $size MiB, $quotes quotes"
  compare "$kind: /Q vs wc -l, warm" "$lib" "$program /Q" "env LC_ALL=C wc -l RY-QUOTE.LIB" \
    "$reset_last" "$([ "$size" -ge 2048 ] && echo 0.2 || echo 0.3)"
  compare "$kind: /Q vs wc -l, one CPU (taskset -c 0), warm" "$lib" "taskset -c 0 $program /Q" \
    "taskset -c 0 env LC_ALL=C wc -l RY-QUOTE.LIB" "$reset_last" 0.7
  compare "$kind: last quote, /N vs wc -l, warm" "$lib" "$program /N" \
    "env LC_ALL=C wc -l RY-QUOTE.LIB" "$reset_last" 0.35
  compare "$kind: /Q vs wc -l, cold (evicted first)" "$lib" "$program /Q" \
    "env LC_ALL=C wc -l RY-QUOTE.LIB" "$reset_last; $evict" 1.0
  # The library as read from the disk, warm: the system keeps a file it read
  # in large folios that it maps 2 MiB at a time, and one just written (as
  # in the figures above) in small pages, which cost a mapped pass page
  # faults and misses of the address translation on top.
  (cd "$lib" && sh -c "$evict" && cat RY-QUOTE.LIB >/dev/null)
  compare "$kind: /Q vs wc -l, one CPU, warm, read from the disk" "$lib" \
    "taskset -c 0 $program /Q" "taskset -c 0 env LC_ALL=C wc -l RY-QUOTE.LIB" "$reset_last" 0.7
  if [ "$size" = "${sizes%% *}" ]; then
    # fortune's quotes: "%" lines between them, LF line ends, and the index.
    sed 's/\r$//; s/^\^$/%/' "$lib/RY-QUOTE.LIB" > "$lib/quotes"
    strfile -s "$lib/quotes" "$lib/quotes.dat"
    compare "$kind: random quote, /R /N vs fortune, warm" "$lib" "$program /R /N" \
      "$fortune $lib/quotes" "$reset_last" 3
    # Private memory (heap, stacks, anonymous mappings; not the library's
    # page-cache pages a mapping shows in the resident size): 16 MiB of
    # data must do for every run, warm and cold, on all CPUs and on one.
    for args in /Q /N; do
      for prefix in "" "taskset -c 0"; do
        for prepare in "cat RY-QUOTE.LIB >/dev/null" "$evict"; do
          sh -c "$reset_last"
          (cd "$lib" && sh -c "$prepare")
          # shellcheck disable=SC2086 # the prefix is words
          if (cd "$lib" && ulimit -d 16384 && $prefix "$program" $args >/dev/null 2>"$work/err"); then
            result=ok
          else
            result="FAILED: $(head -c 200 "$work/err")"
          fi
          echo "$kind: within 16 MiB of private memory: ${prefix:+$prefix }ry-fg20 $args${prepare:+ after '${prepare%% *} ...'}: $result"
        done
      done
    done
  fi
  rm -rf "$lib"
  done
done

echo
build-bench/bench/ry_microbench --benchmark_min_time=0.2
