#!/usr/bin/env bash
# check-format.sh [base] : fails when a C or C++ file changed since base is not
# as clang-format-14 (with the root .clang-format) would write it. Without a
# base: the commits not yet on main, or else the last commit.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format-14 >/dev/null 2>&1; then
  echo "check-format: clang-format-14 is missing (deps/debian-packages.txt)" >&2
  exit 1
fi
base=${1:-}
if [ -z "$base" ]; then
  if git rev-parse -q --verify main >/dev/null &&
     [ "$(git merge-base HEAD main)" != "$(git rev-parse HEAD)" ]; then
    base=$(git merge-base HEAD main)
  elif git rev-parse -q --verify HEAD~1 >/dev/null; then
    base=HEAD~1
  else
    exit 0
  fi
fi
files=()
while IFS= read -r f; do
  case "$f" in
    *.c|*.cc|*.cpp|*.cxx|*.h|*.hh|*.hpp) files+=("$f") ;;
    */include/*/*.*) ;;
    */include/*/*) files+=("$f") ;; # extension-less public headers
  esac
done < <(git diff --name-only --diff-filter=ACMR "$base" HEAD)
[ ${#files[@]} -eq 0 ] && exit 0
status=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! out=$(clang-format-14 --style=file --dry-run -Werror "$f" 2>&1); then
    echo "$out" | head -n 6 >&2
    echo "check-format: $f is not formatted: run clang-format-14 -i $f" >&2
    status=1
  fi
done
exit $status
