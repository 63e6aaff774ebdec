#!/usr/bin/env bash
# fuzz.sh TARGET|all [SECONDS] : builds the libFuzzer harness fuzz_TARGET
# (clang, build-fuzz/) and runs it for SECONDS (default 60) on a copy of its
# corpus, with a 64 MB allocation limit (512 MB and inputs of up to 16 KiB
# for kelo_audio, whose samples are read besides the track's room and whose
# wide frames need larger files); then minimises what it found into
# fuzz/corpus/TARGET. Crash inputs go to build-fuzz/crashes/TARGET/: copy the
# ones you fix to fuzz/crashes/TARGET/ so that CI replays them.
# JOBS (default 2) sets the build's parallelism, FUZZ_ARGS adds fuzzer options.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: fuzz.sh TARGET|all [SECONDS]}
seconds=${2:-60}
dir="$here/build-fuzz"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
targets=()
if [ "$target" = all ]; then
  for d in "$here"/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
else
  targets=("$target")
fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  gen=()
  if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
  CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=Debug \
    -DTAVO_FUZZ=ON -DTAVO_BENCHMARKS=OFF >/dev/null
fi
for t in "${targets[@]}"; do
  cmake --build "$dir" -j "${JOBS:-2}" --target "fuzz_$t"
done
for t in "${targets[@]}"; do
  work="$dir/corpus/$t"
  crashes="$dir/crashes/$t"
  mkdir -p "$work" "$crashes" "$here/fuzz/corpus/$t"
  dict=()
  if [ -f "$here/fuzz/dict/$t.dict" ]; then dict=(-dict="$here/fuzz/dict/$t.dict"); fi
  # Outside input may not make the readers allocate more than a small input justifies.
  limits=(-malloc_limit_mb=64)
  case "$t" in
  kelo_audio) limits=(-malloc_limit_mb=512 -max_len=16384) ;;
  esac
  (cd "$dir" && ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_may_return_null=0}" \
    "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" "${limits[@]}" -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$crashes/" "${dict[@]}" ${FUZZ_ARGS:-} \
    "$work" "$here/fuzz/corpus/$t")
  # Keep the tree's corpus small: the inputs that add coverage, nothing else.
  merged="$dir/merged/$t"
  rm -rf "$merged" && mkdir -p "$merged"
  "$dir/fuzz/fuzz_$t" -merge=1 "${limits[@]}" "${dict[@]}" "$merged" "$here/fuzz/corpus/$t" "$work" >/dev/null 2>&1
  rm -f "$here/fuzz/corpus/$t"/*
  cp "$merged"/* "$here/fuzz/corpus/$t"/
  echo "fuzz.sh: $t: $(ls "$here/fuzz/corpus/$t" | wc -l) inputs in fuzz/corpus/$t"
done
