#!/usr/bin/env bash
# Makes data/screenshots/main-window.png, the screenshot of the AppStream metainfo: the real
# program in Xvfb, a flock of 150 boids flying past two obstacles after some seconds of flight.
# Usage: scripts/screenshot.sh [PROGRAM]   (default: the release build's window program)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$PWD/data/screenshots/main-window.png
if [ $# -gt 0 ]; then
  program=$(readlink -f "$1")
else
  cmake --preset release >/dev/null
  cmake --build --preset release --target boids >/dev/null
  program=$PWD/build/release/src/shell/boids
fi
work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "screenshot: $*" >&2; exit 1; }

# Xvfb picks a free display itself.
. "$(dirname "$(readlink -f "$0")")/xvfb.sh"
start_xvfb "$work" || fail "Xvfb did not start"

# A folder of its own, with a preset of 150 boids that the first run loads.
cp "$program" "$work/boids"
printf "[Screenshot]\r\ntbSensorRange=100\r\ntbTooClose=12\r\ntbLineLength=7\r\nboidcount=150\r\nobstacle count=0\r\n" >"$work/boids.ini"
cd "$work"
unset QT_QPA_PLATFORM
./boids >"$work/boids.log" 2>&1 &
app=$!
window=$(find_window "Quorin's Boids")
[ -n "$window" ] || fail "the window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"
menu=20  # about the menu bar's height; the obstacles need not sit on exact pixels
sleep 2
for spot in "380 110" "170 280"; do
  read -r x y <<<"$spot"
  xdotool mousemove --sync $((X + x)) $((Y + menu + y))
  sleep 0.2
  xdotool click 1
done
xdotool mousemove --sync 1000 760   # the pointer out of the picture
sleep 6
import -window "$window" "$work/shot.png"
convert "$work/shot.png" -strip "$out"
echo "screenshot: $out ($(identify -format '%wx%h' "$out"))"
