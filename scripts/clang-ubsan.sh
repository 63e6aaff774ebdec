#!/usr/bin/env bash
# clang-ubsan.sh [ctest arguments] : builds the tree with clang 14 and
# AddressSanitizer plus the whole UndefinedBehaviorSanitizer, the function-type
# check included, into build-clang/, and runs the tests; any report fails its
# test. JOBS sets the parallelism (default: every core).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir="$here/build-clang"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
jobs=${JOBS:-$(nproc)}
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
flags="-fsanitize=function -fno-sanitize-recover=all"
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DTAVO_SANITIZE=ON -DTAVO_BENCHMARKS=OFF "-DCMAKE_C_FLAGS=-fno-sanitize-recover=all" \
  "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
cmake --build "$dir" -j "$jobs"
cd "$dir"
UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}" \
  ctest --output-on-failure -j "$jobs" "$@"
