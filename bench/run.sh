#!/usr/bin/env bash
# Speed and memory of the program on a large generated library, side by side
# with `wc -l` (a memchr line counter) on the same file, and its start-up
# against `cat`. Builds in Release; needs hyperfine (installed with apt-get
# when run as root). Usage: bench/run.sh [SIZE_MIB, default 512]
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-512}
rounds=${ROUNDS:-7}

tools/install-deps.sh build hyperfine=hyperfine /usr/bin/time=time libbenchmark-dev

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRY_BUILD_TESTS=OFF -DRY_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
root=$PWD
program=$root/build-bench/ry-fg20

work=$(mktemp -d "${TMPDIR:-/tmp}/ry-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
quotes=$(build-bench/bench/make_library "$size" "$work/RY-QUOTE.LIB")
cat "$work/RY-QUOTE.LIB" >/dev/null  # into the page cache
cp examples/board/RY-QUOTE.LIB "$work/SAMPLE.LIB"
reset_last="printf '$quotes\\r\\n$quotes\\r\\n' > $work/RY-QUOTE.CFG"
sh -c "$reset_last"

# The median of the per-round ratios A/B, each round timing A and B in turn
# after a warm-up.
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
compare() {
  local label=$1 a=$2 b=$3 prepare=${4:-true}
  local ratios=() as=() bs=()
  for ((r = 0; r < rounds; r++)); do
    (cd "$work" && hyperfine -N --style none --warmup 1 --runs 3 --prepare "sh -c \"$prepare\"" \
      --export-csv "$work/round.csv" "$a" "$b" >/dev/null 2>&1)
    local ta tb
    ta=$(awk -F, 'NR==2 {print $4}' "$work/round.csv")
    tb=$(awk -F, 'NR==3 {print $4}' "$work/round.csv")
    as+=("$ta"); bs+=("$tb")
    ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN {printf "%.3f", a / b}')")
  done
  printf '%-34s %9.1f ms %9.1f ms %7.2f x\n' "$label" \
    "$(printf '%s\n' "${as[@]}" | median | awk '{print $1 * 1000}')" \
    "$(printf '%s\n' "${bs[@]}" | median | awk '{print $1 * 1000}')" \
    "$(printf '%s\n' "${ratios[@]}" | median)"
}

echo "library: $size MiB, $quotes quotes (the microbenchmarks below name the line scanner in use)"
printf '%-34s %12s %12s %9s\n' "target" "program" "yardstick" "ratio"
compare "/Q vs wc -l" "$program /Q" "env LC_ALL=C wc -l RY-QUOTE.LIB" "$reset_last"
compare "last quote, /N vs wc -l" "$program /N" "env LC_ALL=C wc -l RY-QUOTE.LIB" "$reset_last"
compare "/? vs cat of the sample library" "$program /?" "cat SAMPLE.LIB"

sh -c "$reset_last"
peakQ=$(cd "$work" && /usr/bin/time -f %M "$program" /Q 2>&1 >/dev/null | tail -1)
sh -c "$reset_last"
peakG=$(cd "$work" && /usr/bin/time -f %M "$program" 2>&1 >/dev/null | tail -1)
echo "peak resident memory: /Q $((peakQ / 1024)) MB, generation $((peakG / 1024)) MB (target: at most 6 MB)"

board=$(mktemp -d "$work/board.XXXXXX")
cp examples/board/* "$board"/
(cd "$board" && hyperfine -N --style none --warmup 1 --runs 10 \
  --prepare "cp $root/examples/board/RY-QUOTE.CFG $board/" --export-csv "$work/board.csv" \
  "$program /N" >/dev/null 2>&1)
echo "generation on the sample board (syncing its three files): $(awk -F, 'NR==2 {printf "%.1f", $4 * 1000}' "$work/board.csv") ms median"

echo
build-bench/bench/ry_microbench --benchmark_min_time=0.2
