#!/usr/bin/env bash
# Uses the window program as a user would, in the X server of $DISPLAY: saves the preset
# "Packaged", opens Help, About... and saves the document there with File, Save, then ends
# the program with File, Exit. The caller checks where the files went.
# Usage: use_window.sh VERSION COMMAND [ARGUMENT]...
set -euo pipefail
version=$1
shift
fail() { echo "use_window: $*" >&2; exit 1; }
log=$(mktemp)
"$@" >"$log" 2>&1 &
app=$!
cleanup() {
  kill "$app" 2>/dev/null || true
  rm -f "$log"
}
trap cleanup EXIT
find_window() {
  local window=""
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { cat "$log" >&2; fail "no window '$1'"; }
  echo "$window"
}
focus() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" || true; }

main=$(find_window "^Quorin's Boids $version ")
eval "$(xdotool getwindowgeometry --shell "$main")"  # X, Y, WIDTH, HEIGHT
# The drawing area, black, begins right below the menu bar: the first black row in columns
# right of the menus' captions (whose letters are black too) is the height of the menu bar;
# the most frequent answer of a few columns, as a boid may light one of them. Two shots in a
# row must agree, so that a window still being painted does not count.
menu_height() {
  local shot
  shot=$(mktemp --suffix=.png)
  import -window "$main" "$shot" 2>/dev/null || true
  for x in 420 460 500 520; do
    convert "$shot" -crop "1x100+$x+0" +repage -depth 8 txt:- 2>/dev/null |
      awk -F'[,:]' '/#000000/ {print $2; exit}'
  done | sort -n | uniq -c | sort -rn | awk 'NR == 1 {print $2}'
  rm -f "$shot"
}
menu="" previous=""
for _ in $(seq 30); do
  sleep 0.2
  menu=$(menu_height)
  [ -n "$menu" ] && [ "$menu" = "$previous" ] && [ "$menu" -ge 10 ] && [ "$menu" -le 60 ] && break
  previous=$menu
  menu=""
done
[ -n "$menu" ] || fail "no drawing area below the menu bar"

focus "$main"
# The preset box (right-hand panel at 528, box at 8, 280) and "Save settings" (24, 320, 75 x 25).
xdotool mousemove --sync $((X + 528 + 40)) $((Y + menu + 290)) click 1
sleep 0.5
xdotool type --delay 30 Packaged
sleep 0.3
xdotool mousemove --sync $((X + 528 + 61)) $((Y + menu + 332)) click 1
sleep 0.5

# Help, About..., then File, Save in the About window.
about=""
for _ in 1 2 3; do
  focus "$main"
  xdotool key --window "$main" alt+h
  sleep 0.5
  xdotool key a
  for _ in $(seq 30); do
    about=$(xdotool search --onlyvisible --name "About Quorin's Velkar Boids" 2>/dev/null | head -n1 || true)
    [ -n "$about" ] && break 2
    sleep 0.1
  done
done
[ -n "$about" ] || { cat "$log" >&2; fail "Help, About... showed no About window"; }
sleep 0.5
focus "$about"
xdotool key --window "$about" alt+f
sleep 0.5
xdotool key s
sleep 0.5

focus "$main"
xdotool key --window "$main" alt+f
sleep 0.3
xdotool key x
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "File, Exit did not end the program"
set +e
wait "$app"
code=$?
set -e
[ "$code" -eq 0 ] || { cat "$log" >&2; fail "exit code $code"; }
