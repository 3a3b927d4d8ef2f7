#!/usr/bin/env bash
# Makes docs/video-strip.png: four frames of a run recorded by boids-headless --video (as a
# numbered PNG sequence, one frame every 100 steps), set in two rows of two by ImageMagick.
# Usage: scripts/video-strip.sh [PROGRAM]   (default build/release/src/headless/boids-headless)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/src/headless/boids-headless}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" --boids 400 --steps 400 --every 100 --video "$work/%d.png" > /dev/null
row() { out=$1; shift; convert "$@" -bordercolor gray40 -border 2 +append "$out"; }
row "$work/top.png" "$work"/0.png "$work"/1.png
row "$work/bottom.png" "$work"/2.png "$work"/3.png
convert "$work/top.png" "$work/bottom.png" -append docs/video-strip.png
echo "docs/video-strip.png: steps 100, 200, 300 and 400 of 400 boids"
