#!/usr/bin/env bash
# tsan.sh : builds the test programs that run threads (tavo_add_test ... THREADS)
# with ThreadSanitizer into build-tsan/ and runs their tests; any report fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir="$here/build-tsan"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
cmake -S "$here" -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug -DTAVO_TSAN=ON \
  -DTAVO_BENCHMARKS=OFF >/dev/null
list="$dir/generated/tavo_thread_tests.txt"
mapfile -t targets < <(cut -d' ' -f1 "$list")
if [ ${#targets[@]} -eq 0 ]; then
  echo "tsan.sh: no threaded test programs" >&2
  exit 1
fi
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
cd "$dir"
# Only those programs are built here: their tests are the ones discovered (the
# others show as *_NOT_BUILT). halt_on_error: a report fails its test.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  ctest -E '_NOT_BUILT$' --no-tests=error --output-on-failure -j "${JOBS:-$(nproc)}"
