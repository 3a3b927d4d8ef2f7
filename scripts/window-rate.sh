#!/usr/bin/env bash
# The window's rate label with the statistics window closed and open, under Xvfb: for each
# flock size one run of the program's window that closes and opens the statistics window
# in turn (ROUNDS times, two one-second readings per phase; tests/shell/windowrate.cpp).
# Prints the readings, the median of each state, the ratio open / closed, and the median
# time per second that the GUI thread spent on the open statistics window's events.
# Usage: scripts/window-rate.sh [ROUNDS [SIZES...]]   (default 8 25 2500)
# BOIDS_WINDOW_THREADS=N steps on at most N threads (default: the window's own count).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-8}
shift $(($# > 0 ? 1 : 0))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(25 2500)
tool=$root/build/release/tests/shell/window_rate
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target window_rate >/dev/null)

work=$(mktemp -d)
cleanup() {
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Xvfb picks a free display itself.
. "$root/scripts/xvfb.sh"
start_xvfb "$work" 1800x900x24 || { echo "window-rate: Xvfb did not start" >&2; exit 1; }
unset QT_QPA_PLATFORM

median() { sort -n | awk '{v[NR]=$1} END {printf "%.0f\n", (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

cd "$work"
printf '%8s %12s %12s %8s %18s\n' boids closed open ratio "statistics ms/s" >table
for boids in "${sizes[@]}"; do
  "$tool" "$boids" "$rounds" ${BOIDS_WINDOW_THREADS:+"$BOIDS_WINDOW_THREADS"} >"run-$boids" 2>/dev/null
  for state in closed open; do
    echo "$boids boids, $state: $(awk -v s=$state '$1 == s {printf "%s ", $2}' "run-$boids")"
  done
  closed=$(awk '$1 == "closed" {print $2}' "run-$boids" | median)
  open=$(awk '$1 == "open" {print $2}' "run-$boids" | median)
  busy=$(awk '$1 == "open" {print $3}' "run-$boids" | median)
  printf '%8s %12s %12s %8s %18s\n' "$boids" "$closed" "$open" \
    "$(awk -v a="$open" -v b="$closed" 'BEGIN {printf "%.3f", a / b}')" "$busy" >>table
done
echo
echo "medians; the last column is the time the GUI thread spent on the open statistics window"
cat table
