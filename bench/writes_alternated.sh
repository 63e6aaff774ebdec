#!/usr/bin/env bash
# Small writes to new files, this build against another (the earlier commit's),
# alternated round by round on the same two cores: 1000 x `write fNNNN.<ext>`
# of a 10-frame track (.txt, .kelo, .json) and 200 x `write` of a trained
# kelo.gmm to new names, each run in one maxhost script. Every file of a round
# is compared byte for byte with the other build's. Prints each round's wall
# times and the median ratio (this build / the other) per case. The case
# `replace` writes one file 200 times over (each write replaces the last):
# what one replacement costs is its time difference over 200.
# OTHER_BUILD is the build folder of the checkout to compare with (say a
# `git worktree` of it, built by its scripts/build.sh release).
#   CASES="txt kelo json gmm" bench/writes_alternated.sh BUILD OTHER_BUILD [ROUNDS] [CORES]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: bench/writes_alternated.sh BUILD OTHER_BUILD [ROUNDS] [CORES]" >&2
  exit 2
fi
new=$1
old=$2
rounds=${3:-5}
cores=${4:-2,3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

track='obj c kelo w
send c addtrack 1 motion 100 2
send c append 1 1 0 0 0.1 0 0.2 0 0.3 0 0.4 0 0.5 0 0.6 0 0.7 0 0.8 0 0.9 0
send c append 1 1 0 0.2 0.1 0.3 0.2 0.4 0.3 0.5 0.4 0.6 0.5 0.7 0.6 0.8 0.7 0.9'

script() { # case folder
  case $1 in
  txt | kelo | json)
    echo "$track"
    for i in $(seq -w 0 999); do echo "send c write $2/f$i.$1"; done
    ;;
  replace)
    echo "$track"
    for i in $(seq 1 200); do echo "send c write $2/same.txt"; done
    ;;
  gmm)
    cat <<GMM
obj c kelo gestures
send c setnumbuffers 2
send c addtrack 1 motion 100 2
send c append 1 1 0 0 0.1 0 0.2 0 0.3 0 0.4 0 0.5 0 0.6 0 0.7 0 0.8 0 0.9 0 1 0
send c append 2 1 0 0.2 0.1 0.3 0.2 0.4 0.3 0.5 0.4 0.6 0.5 0.7 0.6 0.8 0.7 0.9 0.8 1 0.9 1.1 1 1.2
send c setbufferinfo 1 label flat
send c setbufferinfo 2 label rise
obj g kelo.gmm gestures motion @gaussians 1
send g train
await g[4] alldone 60000
GMM
    for i in $(seq -w 0 199); do echo "send g write $2/g$i.json"; done
    ;;
  esac
}

run() { # build case folder -> seconds
  local build=$1 folder=$3
  rm -rf "$folder" && mkdir -p "$folder"
  script "$2" "$folder" >"$folder.maxhost"
  local t0 t1
  t0=$(date +%s.%N)
  MAXAPI_EXTERNALS=$build/externals taskset -c "$cores" "$build/maxhost/maxhost" \
    "$folder.maxhost" >"$folder.log" 2>&1 || true
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}

for c in ${CASES:-txt kelo json gmm}; do
  ratios=()
  for r in $(seq 1 "$rounds"); do
    # Alternate which build goes first.
    if ((r % 2)); then
      tn=$(run "$new" $c "$work/new")
      to=$(run "$old" $c "$work/old")
    else
      to=$(run "$old" $c "$work/old")
      tn=$(run "$new" $c "$work/new")
    fi
    n=$(find "$work/new" -type f | wc -l)
    for f in "$work/old"/*; do
      cmp -s "$f" "$work/new/$(basename "$f")" || {
        echo "$c round $r: $(basename "$f") differs" >&2
        exit 1
      }
    done
    [ "$n" = "$(find "$work/old" -type f | wc -l)" ] || {
      echo "$c round $r: file counts differ" >&2
      exit 1
    }
    ratio=$(echo "$tn / $to" | bc -l)
    ratios+=("$ratio")
    printf '%-4s round %d: this %.3f s, other %.3f s, ratio %.2f (%d files, equal)\n' \
      $c "$r" "$tn" "$to" "$ratio" "$n"
  done
  median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}')
  printf '%-4s median ratio %.2f\n' $c "$median"
done
