#!/usr/bin/env bash
# Speed and memory of pagescan on files of 32768 records (136 MB), normal and compressed data,
# warm in the page cache: the median wall time against `cat FILE > /dev/null`, and the peak
# resident size against the input size + 16 MiB.
#
#   bench/pagescan_bench.sh [PAGESCAN-BINARY]
#
# Without a binary it builds a Release pagescan of its own. BENCH_ROUNDS (default 15) sets the
# timed runs per command; BENCH_DIR the place of the ~300 MB of temporary files. Needs GNU time
# (Debian: time) for the peak resident size. Exits 1 when a target is missed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${BENCH_ROUNDS:-15}
records=32768
work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/pagescan_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ $# -ge 1 ]]; then
  pagescan=$(realpath "$1")
else
  cmake -S "$root/pagescan" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DVORLINQ_TESTS=OFF > /dev/null
  cmake --build "$work/build" -j"$(nproc)" --target pagescan > /dev/null
  pagescan=$work/build/pagescan
fi
"${CXX:-c++}" -std=c++20 -O2 -I"$root/tests/pagescan" "$root"/tests/pagescan/pagegen.cpp \
  "$root"/tests/pagescan/pagegen_main.cpp -o "$work/pagescan_gen"

# Median of the wall times (ms) of `rounds` runs of a command.
median_ms() {
  local times=() t0 t1
  for ((i = 0; i < rounds; i++)); do
    t0=$EPOCHREALTIME
    "$@" > /dev/null
    t1=$EPOCHREALTIME
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) * 1000 }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

run_cat() { cat "$1"; }
run_pagescan() { "$pagescan" "$1" "$work/out.txt"; }

failed=0
printf '%-11s %11s %9s %9s %7s %6s %11s %11s %6s %s\n' kind bytes cat_ms scan_ms ratio time peak_KiB limit_KiB mem lines
for kind in normal compressed; do
  file=$work/$kind.pages
  "$work/pagescan_gen" "$kind" "$file" "$records" "$work/$kind.expected" > /dev/null
  bytes=$(stat -c %s "$file")
  cat "$file" > /dev/null
  cat "$file" > /dev/null

  # Correct before fast: the result file must be what the generator laid out.
  run_pagescan "$file" > /dev/null
  if ! cmp -s "$work/out.txt" "$work/$kind.expected"; then
    echo "$kind: result file differs from the generated units" >&2
    failed=1
  fi
  lines=$(wc -l < "$work/out.txt")

  cat_ms=$(median_ms run_cat "$file")
  scan_ms=$(median_ms run_pagescan "$file")
  ratio=$(awk -v s="$scan_ms" -v c="$cat_ms" 'BEGIN { printf "%.2f", s / c }')
  time_ok=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5) ? "ok" : "SLOW" }')

  peak_kib=$(/usr/bin/time -f %M "$pagescan" "$file" "$work/out.txt" 2>&1 > /dev/null | tail -n 1)
  limit_kib=$(( bytes / 1024 + 16 * 1024 ))
  mem_ok=ok
  (( peak_kib < limit_kib )) || mem_ok=OVER

  [[ $time_ok == ok && $mem_ok == ok ]] || failed=1
  printf '%-11s %11d %9.2f %9.2f %7s %6s %11d %11d %6s %d\n' "$kind" "$bytes" "$cat_ms" "$scan_ms" "$ratio" \
    "$time_ok" "$peak_kib" "$limit_kib" "$mem_ok" "$lines"
done
echo "targets: time ratio <= 1.5 (median of $rounds runs each), peak resident < input + 16 MiB"
exit $failed
