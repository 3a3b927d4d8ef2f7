#!/usr/bin/env bash
# Makes docs/series-settling.png: polarisation and milling over time for the program's own
# flock of 400 boids, which settles into one polarised flock. Needs gnuplot (gnuplot-nox).
# Usage: scripts/plot-series.sh [BOIDS-HEADLESS]
set -euo pipefail
headless="${1:-build/release/src/headless/boids-headless}"
command -v gnuplot > /dev/null || { echo "gnuplot is missing: sudo apt-get install gnuplot-nox" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$headless" --boids 400 --steps 1500 --series "$work/series.csv" --every 5 > /dev/null
mkdir -p docs
gnuplot <<GNUPLOT
set terminal pngcairo size 900,420 font "DejaVu Sans,11"
set output "docs/series-settling.png"
set datafile separator ","
set key autotitle columnhead right center
set title "boids-headless --boids 400 --steps 1500 --series series.csv --every 5"
set xlabel "step"
set ylabel "order parameter"
set yrange [0:1]
set grid
plot "$work/series.csv" using 1:3 with lines linewidth 2, \
     "" using 1:4 with lines linewidth 2
GNUPLOT
echo "wrote docs/series-settling.png"
