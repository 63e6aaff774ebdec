#!/usr/bin/env bash
# Sets up what is missing, builds the release configuration and runs the demo script.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release
cd "$here/examples"
"$here/build/maxhost/maxhost" demo.maxhost
# Onset segmentation and per-segment statistics of three notes.
"$here/build/maxhost/maxhost" onsets.maxhost
# Three models trained on two gestures recognise a replay of the second.
"$here/build/maxhost/maxhost" models.maxhost
# A sound in a container, written as text and as the container's SDIF file,
# in a scratch folder; the first lines of what was written.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp kelo.maxhost tone.wav "$work"
cd "$work"
"$here/build/maxhost/maxhost" kelo.maxhost
echo "take-tone.txt:"
head -n 3 take-tone.txt
echo "take.kelo:"
head -c 64 take.kelo | od -A d -c | head -n 4
# Grains of the same sound through "mc.kelo.granular~", two seconds on two
# outputs, written as grains.wav.
cp "$here/examples/grains.maxhost" "$work"
"$here/build/maxhost/maxhost" grains.maxhost
ls -l grains.wav
