#!/usr/bin/env bash
# Builds and runs the benchmarks (optimised build); each prints its own figures.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/deps.sh" cmake g++ make libgtest-dev
build="$here/build-bench"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target vorlinq_bench_disk_list >/dev/null
"$build/tests/vorlinq_bench_disk_list" "$@"
