#!/usr/bin/env bash
# Sets up what is missing, builds the release configuration and runs the demo script.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release
cd "$here/examples"
"$here/build/maxhost/maxhost" demo.maxhost
# Onset segmentation and per-segment statistics of three notes.
exec "$here/build/maxhost/maxhost" onsets.maxhost
