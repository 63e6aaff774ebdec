#!/usr/bin/env bash
# Sets up what is missing, checks the format of the changed files, builds the
# sanitizer configuration and runs every test (fuzz corpora replayed among
# them), then the Release configuration and every test again, then the threaded
# tests under ThreadSanitizer, then every test built by clang with the
# function-type check.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The four builds take about 16 GB together. Where the disk has less than 30 GB
# free, a pass that passed gives its build folder back before the next begins,
# so that at most one sanitizer build is on the disk at a time.
free_gb() { df -Pk "$here" | awk 'NR == 2 { print int($4 / 1048576) }'; }
give_back() {
  local gb
  gb=$(free_gb)
  if [ "$gb" -lt 30 ]; then
    echo "test.sh: $gb GB free: removing $1, whose tests passed"
    rm -rf "$1"
  fi
}
"$here/scripts/install-deps.sh"
"$here/scripts/check-format.sh"
"$here/scripts/build.sh" debug
# An undefined-behaviour report ends its process, so that it fails its test.
(cd "$here/build-debug" &&
  UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}" \
    ctest --output-on-failure -j "$(nproc)")
give_back "$here/build-debug"
# Every test again in the Release configuration, where timing assumptions that
# the sanitizers' slowness hides show up.
"$here/scripts/build.sh" release
(cd "$here/build" && ctest --output-on-failure -j "$(nproc)")
# The threaded tests again, under ThreadSanitizer.
"$here/scripts/tsan.sh"
give_back "$here/build-tsan"
# Every test again, built by clang with the whole UndefinedBehaviorSanitizer
# (function-type check included).
"$here/scripts/clang-ubsan.sh"
