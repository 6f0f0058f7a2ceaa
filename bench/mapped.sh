#!/usr/bin/env bash
# The pass over a large library through the memory mapping and on several
# threads, against `LC_ALL=C wc -l` on the same file: counting (/Q) and the
# skip to the last quote (/N), with the library in the page cache (on every
# processor, and on one: taskset -c 0) and evicted from it before each run
# (cold). Then every run again with its private memory (heap, stacks,
# anonymous mappings) limited to 16 MiB: all must succeed. The machine may
# be shared: each figure is the median of the per-round ratios over
# alternating rounds, with the lowest and highest ratio.
# Usage: bench/mapped.sh [SIZE_MIB, default 512]; ROUNDS (default 11),
# COLD_ROUNDS (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-512}
rounds=${ROUNDS:-11}
cold_rounds=${COLD_ROUNDS:-5}

tools/install-deps.sh build hyperfine=hyperfine taskset=util-linux

cmake -S . -B build-bench-mapped -DCMAKE_BUILD_TYPE=Release -DRY_BUILD_TESTS=OFF \
  -DRY_BUILD_BENCH=ON >/dev/null
cmake --build build-bench-mapped -j "$(nproc)" --target ry-fg20 make_library >/dev/null
program=$PWD/build-bench-mapped/ry-fg20

work=$(mktemp -d "${TMPDIR:-/tmp}/ry-mapped.XXXXXX")
trap 'rm -rf "$work"' EXIT
quotes=$(build-bench-mapped/bench/make_library "$size" "$work/RY-QUOTE.LIB")
reset_last="printf '$quotes\\r\\n$quotes\\r\\n' > $work/RY-QUOTE.CFG"
evict="dd if=$work/RY-QUOTE.LIB iflag=nocache count=0 status=none"
warm="cat $work/RY-QUOTE.LIB > /dev/null"

# Median, lowest and highest of the ratios A/B over the rounds; each round
# times A and B in turn (hyperfine, `runs` runs each after `prepare`).
summary() {
  sort -g | awk '{a[NR]=$1} END {m = NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2;
    printf "%.2f x  (%.2f .. %.2f)", m, a[1], a[NR]}'
}
median_ms() { sort -g | awk '{a[NR]=$1} END {printf "%.1f", 1000 * (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
compare() {
  local label=$1 a=$2 b=$3 prepare=$4 n=$5 runs=$6 warmup=$7
  local ratios=() as=() bs=()
  for ((r = 0; r < n; r++)); do
    (cd "$work" && hyperfine -N --style none --warmup "$warmup" --runs "$runs" \
      --prepare "sh -c \"$prepare\"" --export-csv "$work/round.csv" "$a" "$b" >/dev/null 2>&1)
    local ta tb
    ta=$(awk -F, 'NR==2 {print $4}' "$work/round.csv")
    tb=$(awk -F, 'NR==3 {print $4}' "$work/round.csv")
    as+=("$ta"); bs+=("$tb")
    ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN {printf "%.4f", a / b}')")
  done
  printf '%-30s %9s ms %9s ms   %s\n' "$label" \
    "$(printf '%s\n' "${as[@]}" | median_ms)" "$(printf '%s\n' "${bs[@]}" | median_ms)" \
    "$(printf '%s\n' "${ratios[@]}" | summary)"
}

wc_l="env LC_ALL=C wc -l RY-QUOTE.LIB"
one="taskset -c 0"
echo "library: $size MiB, $quotes quotes; $(nproc) processors; $rounds rounds warm, $cold_rounds cold"
printf '%-30s %12s %12s   %s\n' "run" "program" "wc -l" "ratio (lowest .. highest)"
sh -c "$warm"
compare "/Q warm" "$program /Q" "$wc_l" "$reset_last; $warm" "$rounds" 3 1
compare "last quote warm" "$program /N" "$wc_l" "$reset_last; $warm" "$rounds" 3 1
compare "/Q warm, one processor" "$one $program /Q" "$one $wc_l" "$reset_last; $warm" "$rounds" 3 1
compare "last quote warm, one processor" "$one $program /N" "$one $wc_l" "$reset_last; $warm" \
  "$rounds" 3 1
compare "/Q cold" "$program /Q" "$wc_l" "$reset_last; $evict" "$cold_rounds" 1 0
compare "last quote cold" "$program /N" "$wc_l" "$reset_last; $evict" "$cold_rounds" 1 0

# Private memory: 16 MiB of data (ulimit -d) must be enough for every run.
sh -c "$warm"
status=0
for args in /Q /N; do
  for prefix in "" "$one"; do
    for state in warm cold; do
      sh -c "$reset_last"
      if [ "$state" = cold ]; then sh -c "$evict"; else sh -c "$warm"; fi
      label="${prefix:+$prefix }ry-fg20 $args ($state)"
      # shellcheck disable=SC2086 # the prefix is words
      if (cd "$work" && ulimit -d 16384 && $prefix "$program" $args >/dev/null 2>"$work/err"); then
        echo "private memory at most 16 MiB: $label ok"
      else
        echo "private memory at most 16 MiB: $label FAILED: $(head -c 200 "$work/err")"
        status=1
      fi
    done
  done
done
exit "$status"
