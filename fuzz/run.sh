#!/usr/bin/env bash
# Builds every fuzz target with clang's libFuzzer (ASan + UBSan) and runs each one for a bounded
# time over a seed corpus of its own (pages from the page file generator, vendor logs).
#
#   fuzz/run.sh [SECONDS-PER-TARGET]        (default 60)
#
# Needs clang++ and the libFuzzer runtime (Debian: clang, libclang-rt-14-dev).
# FUZZ_KEEP=DIR keeps each target's grown corpus in DIR/<target>; crash, leak and timeout
# inputs are always copied to a directory that is printed at the end.
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cxx=${FUZZ_CXX:-clang++}
host_cxx=${CXX:-c++}
jobs=${FUZZ_JOBS:-1}  # more than 1: that many parallel fuzzing processes

work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

fuzz_flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I"$root")

# One function per target: build_<name> OUT-BINARY, seeds_<name> SEED-DIR, and its
# run options. A new parser adds its three lines and its name to targets.
targets=(pagescan scsi_pages vendor_logs)

build_generator() {
  if [[ ! -x $work/pagescan_gen ]]; then
    "$host_cxx" -std=c++20 -O2 -I"$root/tests/pagescan" "$root"/tests/pagescan/pagegen.cpp \
      "$root"/tests/pagescan/pagegen_main.cpp -o "$work/pagescan_gen"
  fi
}

build_pagescan() {
  "$cxx" "${fuzz_flags[@]}" "$root"/fuzz/pagescan_fuzz.cpp "$root"/pagescan/console.cpp \
    "$root"/pagescan/dif_util.cpp "$root"/pagescan/plog_iterator.cpp "$root"/pagescan/sgl.cpp -o "$1"
}
seeds_pagescan() { build_generator; "$work/pagescan_gen" corpus "$1"; }
options_pagescan=(-max_len=66560)  # 16 records

# The SCSI page readers of vorlinq: the core library's sources (less the program's main).
build_scsi_pages() {
  local sources=()
  for dir in common output device frontend ata scsi mediatest; do
    for f in "$root/$dir"/*.cpp; do
      [[ -e $f && $f != "$root/frontend/main.cpp" ]] && sources+=("$f")
    done
  done
  "$cxx" "${fuzz_flags[@]}" "$root"/fuzz/scsi_pages_fuzz.cpp "${sources[@]}" -o "$1"
}
# Each seed: the choice byte, then a page as a disk returns it.
seeds_scsi_pages() {
  local d=$1
  printf '\x00\x00\x00\x00\x05\x00\x0d\x2f\x15\x18' >"$d/supported"
  printf '\x00\x0d\x00\x00\x0c\x00\x00\x03\x02\x00\x26\x00\x01\x03\x02\x00\x41' >"$d/temperature"
  printf '\x01\x2f\x00\x00\x14\x00\x00\x03\x04\x5d\x00\x26\x41\x00\xc8\x03\x08\x00\x00\x01\x02\x00\x00\x00\x00' >"$d/ie"
  printf '\x00\x15\x00\x00\x28\x00\x00\x03\x0c\x00\x00\x05\xa0\x00\x01\x00\x2a\x80\x00\x00\x00\x00\x01\x03\x14\x00\x00\x00\x78\x21\x11\x04\x35\x00\x10\x00\x3f\x00\x00\x00\x00\x00\x12\x34\x56' >"$d/bms"
  printf '\x04\x1b\x00\x10\x08\x00\x00\x80\x00\x00\x00\x02\x00\xdc\x01\x00\x0c\x01\x00\x00\x18\x00\x18\x00\x64\x00\x00\x00\x00' >"$d/mode6"
  printf '\xa4\x00\x22\x00\x10\x00\x00\x00\x08\x00\x00\x80\x00\x00\x00\x02\x00\x88\x12\x04\x00\xff\xff\x00\x00\xff\xff\xff\xff\x80\x14\x00\x00\x00\x00\x00\x00' >"$d/mode10"
}
options_scsi_pages=(-max_len=4096)
# The vendor log reports live in the core library: the target takes the folders they use.
build_vendor_logs() {
  local sources=()
  for dir in common output device ata; do sources+=("$root/$dir"/*.cpp); done
  "$cxx" "${fuzz_flags[@]}" "$root"/fuzz/vendor_logs_fuzz.cpp "${sources[@]}" -o "$1"
}
# Seeds: empty and hostile lists, logs of entries, old and new critical event layouts.
seeds_vendor_logs() {
  python3 - "$1" <<'PY'
import os
import struct
import sys
d = sys.argv[1]
def put(name, b): open(os.path.join(d, name), "wb").write(bytes(b))
def entry(r, t, h, lba, w10): return struct.pack("<HHHIH", r, t, h, lba, w10) + bytes(4)
grown = bytearray(8704)
grown[0] = 1
for n in range(40):
    at = 16 + (n // 32) * 544 + (n % 32) * 16
    grown[at:at + 16] = entry(n, 2, 1, 1000 + n, n + 1)
put("grown", grown)
put("grown_v2_short", bytes([2]) + bytes(15) + entry(1, 2, 3, 4, 5) + bytes(3))
put("ones", bytes([1]) * 2560)
put("ff", bytes([255]) * 512)
old = bytearray(2560)
old[0:8] = struct.pack("<II", 0xffffffff, 1234)
for n in range(79):
    old[32 + n * 32:32 + n * 32 + 4] = struct.pack("<HH", 5, n + 1)
put("cel_old", old)
new = bytearray(10240)
for n in range(320):
    new[n * 32:n * 32 + 2] = struct.pack("<H", n)
    new[n * 32 + 28:n * 32 + 30] = struct.pack("<H", n + 1)
put("cel_new", new)
put("empty", b"")
PY
}
options_vendor_logs=(-max_len=10240)

status=0
artifacts=""
for t in "${targets[@]}"; do
  echo "== fuzz target $t: building"
  "build_$t" "$work/$t"
  mkdir -p "$work/seeds/$t" "$work/corpus/$t" "$work/artifacts/$t"
  "seeds_$t" "$work/seeds/$t"
  opts_var="options_${t}[@]"
  echo "== fuzz target $t: running ${seconds}s over $(ls "$work/seeds/$t" | wc -l) seeds"
  parallel=()
  [[ $jobs -le 1 ]] || parallel=(-jobs="$jobs" -workers="$jobs")
  # Parallel runs write fuzz-N.log into the working directory: keep them in the temp dir.
  if ! (cd "$work" && "$work/$t" "${!opts_var}" "${parallel[@]}" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/$t/" \
      "$work/corpus/$t" "$work/seeds/$t" > "$work/$t.log" 2>&1); then
    status=1
  fi
  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::|ERROR|SUMMARY' "$work/$t.log" || tail -n 25 "$work/$t.log"
  [[ $jobs -le 1 ]] || tail -n 5 "$work"/fuzz-*.log
  if [[ -n $(ls -A "$work/artifacts/$t") ]]; then
    status=1
    [[ -n $artifacts ]] || artifacts=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-artifacts.XXXXXX")
    cp -r "$work/artifacts/$t" "$artifacts/"
  fi
  if [[ -n ${FUZZ_KEEP:-} ]]; then
    mkdir -p "$FUZZ_KEEP/$t"
    cp -r "$work/corpus/$t/." "$FUZZ_KEEP/$t/"
  fi
done

if [[ $status -ne 0 ]]; then
  echo "fuzzing found problems${artifacts:+; inputs kept in $artifacts}"
else
  echo "fuzzing found nothing"
fi
exit $status
