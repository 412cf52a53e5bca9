#!/bin/bash
# Cross-builds the whole tree for 64-bit ARM (the array's processor) and runs its tests
# under qemu-aarch64-static.
#
#   tests/arm64/run.sh [BUILD_DIR] [extra cmake arguments...]
#
# BUILD_DIR defaults to build/arm64 in the source tree. GoogleTest is built for aarch64 from
# /usr/src/googletest into BUILD_DIR once and reused. Exit status 0 only when the build
# succeeded and every test passed; a missing package is an error, never a skip.
set -euo pipefail

SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${1:-$SRC/build/arm64}
[ $# -gt 0 ] && shift
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
TOOLCHAIN=$SRC/cmake/aarch64-linux-gnu.cmake
GTEST_SRC=/usr/src/googletest
JOBS=$(nproc 2>/dev/null || echo 2)
T0=$(date +%s)

fail() {
    echo "arm64: FAILED: $*" >&2
    exit 1
}

# command or file -> Debian package
declare -A NEED=(
    [aarch64-linux-gnu-g++]=g++-aarch64-linux-gnu
    [qemu-aarch64-static]=qemu-user-static
    [cmake]=cmake
    [$GTEST_SRC/CMakeLists.txt]=googletest
)
missing() {
    local k pkgs=""
    for k in "${!NEED[@]}"; do
        case $k in
            /*) [ -e "$k" ] ;;
            *) command -v "$k" >/dev/null 2>&1 ;;
        esac || pkgs="$pkgs ${NEED[$k]}"
    done
    echo "$pkgs" | tr ' ' '\n' | sed '/^$/d' | sort -u | paste -sd ' '
}
MISSING=$(missing)
if [ -n "$MISSING" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "arm64: installing $MISSING"
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $MISSING >/dev/null 2>&1 ||
        { apt-get update -q >/dev/null 2>&1 || true
          # shellcheck disable=SC2086
          DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $MISSING >/dev/null 2>&1 || true; }
    MISSING=$(missing)
fi
[ -z "$MISSING" ] || fail "required packages missing: $MISSING"

GENERATOR=()
command -v ninja >/dev/null 2>&1 && GENERATOR=(-G Ninja)

# ---------------------------------------------------------------- GoogleTest for aarch64
GTEST_PREFIX=$BUILD/gtest
GTEST_STAMP=$GTEST_PREFIX/.source-version
GTEST_VERSION=$(dpkg-query -W -f '${Version}' googletest 2>/dev/null || echo unknown)
if [ "$(cat "$GTEST_STAMP" 2>/dev/null)" != "$GTEST_VERSION" ]; then
    echo "arm64: building GoogleTest $GTEST_VERSION for aarch64"
    rm -rf "$BUILD/gtest-build" "$GTEST_PREFIX"
    cmake -S "$GTEST_SRC" -B "$BUILD/gtest-build" "${GENERATOR[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$GTEST_PREFIX" -DBUILD_GMOCK=ON >"$BUILD/gtest-configure.log" 2>&1 ||
        { tail -n 30 "$BUILD/gtest-configure.log"; fail "GoogleTest configure failed"; }
    cmake --build "$BUILD/gtest-build" -j "$JOBS" >"$BUILD/gtest-build.log" 2>&1 ||
        { tail -n 30 "$BUILD/gtest-build.log"; fail "GoogleTest build failed"; }
    cmake --install "$BUILD/gtest-build" >/dev/null || fail "GoogleTest install failed"
    echo "$GTEST_VERSION" >"$GTEST_STAMP"
fi

# ---------------------------------------------------------------- the tree
TREE=$BUILD/tree
# The undefined-behaviour checks run on the target too: a misaligned wide load does not trap
# under the emulator (nor on the target's ordinary memory), but -fsanitize=alignment reports it.
SANITIZE="-fsanitize=undefined -fno-sanitize-recover=undefined"
cmake -S "$SRC" -B "$TREE" "${GENERATOR[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DVORLINQ_AARCH64_PREFIXES="$GTEST_PREFIX" \
    -DCMAKE_PREFIX_PATH=/ \
    -DGTest_DIR="$GTEST_PREFIX/lib/cmake/GTest" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORLINQ_WERROR=ON \
    "-DCMAKE_CXX_FLAGS=$SANITIZE" \
    "-DCMAKE_EXE_LINKER_FLAGS=$SANITIZE" \
    "$@" || fail "configure failed"
cmake --build "$TREE" -j "$JOBS" || fail "build failed"

# the programs really are aarch64 ELF files (e_machine 183)
if [ -f "$TREE/vorlinq" ]; then
    machine=$(od -An -t u2 -j 18 -N 2 "$TREE/vorlinq" | tr -d ' ')
    [ "$machine" = 183 ] || fail "$TREE/vorlinq is not an aarch64 program (ELF machine $machine)"
fi
T1=$(date +%s)
set +e
ctest --test-dir "$TREE" --output-on-failure --no-tests=error -j "$JOBS"
RC=$?
set -e
T2=$(date +%s)
echo "arm64: build $((T1 - T0))s, tests $((T2 - T1))s under qemu-aarch64-static"
[ $RC = 0 ] || fail "ctest exited with status $RC"
