#!/usr/bin/env bash
# tsan.sh : builds the test programs that run threads (tavo_add_test ... THREADS)
# with ThreadSanitizer into build-tsan/ and runs each; any report fails.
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
export MAXAPI_EXTERNALS="$dir/externals"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0
pids=()
names=()
while read -r target program folder; do
  (cd "$folder" && "$program" --gtest_brief=1 > "$dir/$target.tsan.log" 2>&1) &
  pids+=($!)
  names+=("$target")
done < "$list"
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "tsan.sh: ${names[$i]}: clean"
  else
    echo "tsan.sh: ${names[$i]}: FAILED (ThreadSanitizer report or test failure):" >&2
    tail -n 60 "$dir/${names[$i]}.tsan.log" >&2
    status=1
  fi
done
exit $status
