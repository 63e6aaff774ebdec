#!/usr/bin/env bash
# build.sh release|debug : configures and builds into build/ (release) or build-debug/ (sanitizers).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
case "$kind" in
  release) dir="$here/build"; type=Release; san=OFF ;;
  debug)   dir="$here/build-debug"; type=Debug; san=ON ;;
  *) echo "usage: build.sh release|debug" >&2; exit 2 ;;
esac
# Let ccache reuse compilations made in another checkout of the same sources.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
cmake -S "$here" -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=$type -DTAVO_SANITIZE=$san >/dev/null
cmake --build "$dir" -j "$(nproc)"
