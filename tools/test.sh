#!/usr/bin/env bash
# Builds and runs every test: a normal build (warnings are errors) with the real-kernel
# tests in a QEMU guest and the ARM64 cross build under emulation, and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; then every fuzz target for a bounded
# time (VORLINQ_FUZZ_SECONDS, 60 by default).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/deps.sh" cmake g++ make libgtest-dev zip clang libclang-rt-14-dev
jobs="$(nproc)"
for variant in normal sanitize; do
    build="$here/build-test-$variant"
    flags=(-DVORLINQ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    [ "$variant" = sanitize ] && flags+=(-DVORLINQ_SANITIZE=ON -DVORLINQ_GUEST_TESTS=OFF -DVORLINQ_ARM64_TESTS=OFF)
    echo "== $variant build"
    cmake -S "$here" -B "$build" "${flags[@]}" >/dev/null
    cmake --build "$build" -j"$jobs"
    echo "== $variant tests"
    ctest --test-dir "$build" -j"$jobs" --output-on-failure
done
echo "== fuzz targets (${VORLINQ_FUZZ_SECONDS:-60} s each)"
bash "$here/fuzz/run.sh" "${VORLINQ_FUZZ_SECONDS:-60}"
