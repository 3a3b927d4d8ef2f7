#!/usr/bin/env bash
# Makes docs/statistics.png: the main window beside the statistics window on a flock that
# has flown for a while, in a virtual X server (Xvfb), driven with xdotool.
# Usage: scripts/statistics-picture.sh [PROGRAM [SECONDS]]
#   PROGRAM  the boids program (default build/release/src/shell/boids, built if missing)
#   SECONDS  how long the flock flies before the picture (default 40)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/release/src/shell/boids}
seconds=${2:-40}
out=$root/docs/statistics.png
if [ ! -x "$program" ]; then
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target boids)
fi
program=$(readlink -f "$program")
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "statistics-picture: $tool is missing (scripts/deps.sh test)" >&2; exit 1; }
done

work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself.
. "$root/scripts/xvfb.sh"
start_xvfb "$work" 1800x900x24 || { echo "statistics-picture: Xvfb did not start" >&2; exit 1; }

cp "$program" "$work/boids"
cd "$work"
unset QT_QPA_PLATFORM
./boids >"$work/boids.log" 2>&1 &
app=$!
window=$(find_window "Quorin's Boids 0.1")
[ -n "$window" ] || { echo "statistics-picture: the window did not appear" >&2; exit 1; }

# View, Statistics: Ctrl+T in the main window.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" || true
xdotool key --window "$window" ctrl+t
statistics=""
for _ in $(seq 50); do
  statistics=$(xdotool search --onlyvisible --name '^Statistics$' 2>/dev/null | head -n1 || true)
  [ -n "$statistics" ] && break
  sleep 0.1
done
[ -n "$statistics" ] || { echo "statistics-picture: no statistics window" >&2; exit 1; }

echo "the flock flies for $seconds s"
sleep "$seconds"

# The smallest rectangle round both windows, with a margin.
eval "$(xdotool getwindowgeometry --shell "$window")"
left=$X top=$Y right=$((X + WIDTH)) bottom=$((Y + HEIGHT))
eval "$(xdotool getwindowgeometry --shell "$statistics")"
left=$((X < left ? X : left)) top=$((Y < top ? Y : top))
right=$((X + WIDTH > right ? X + WIDTH : right)) bottom=$((Y + HEIGHT > bottom ? Y + HEIGHT : bottom))
margin=8
left=$((left - margin)) top=$((top - margin))
import -window root -crop "$((right - left + margin))x$((bottom - top + margin))+$left+$top" +repage "$work/shot.png"
mkdir -p "$(dirname "$out")"
convert "$work/shot.png" -strip "$out"
echo "wrote $out"
