#!/usr/bin/env bash
# The real program in a real X server: the window appears with its icon, about a second
# later the flock moves by itself, a click puts a yellow disc on the drawing area, Run,
# Pause freezes it and Run, Single step moves it on, a run at the default speed with "Stop
# after" steps takes as long as 60 steps a second make it, View, Statistics opens its
# window, View, Fit area to window lets a resized window show a larger area, File, Exit
# ends it with 0.
set -euo pipefail
program=$(readlink -f "$1")
. "$(dirname "$(readlink -f "$0")")/../../scripts/xvfb.sh"
work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "smoke: $*" >&2
  # What the program said, if anything, tells why.
  [ -s "$work/boids.log" ] && sed 's/^/boids: /' "$work/boids.log" >&2
  exit 1
}

# The program runs in a folder of its own, so its presets and documents are fresh.
cp "$program" "$work/boids"
cd "$work"
unset QT_QPA_PLATFORM
# Xvfb picks a free display itself. In a clean root (scripts/check-fresh.sh) the program
# now and then could not connect to a server that had just accepted xdotool; a program that
# could not connect is started again with a new server, at most three times.
window=""
for attempt in 1 2 3; do
  start_xvfb "$work" || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  echo "Xvfb on display $DISPLAY"
  ./boids >"$work/boids.log" 2>&1 &
  app=$!
  window=$(find_window "Quorin's Boids 0.1")
  [ -n "$window" ] && break
  grep -q "could not connect to display" "$work/boids.log" || break
  echo "try $attempt: the program could not connect to $DISPLAY; the server said:" >&2
  cat "$work/xvfb.log" >&2
  kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
done
[ -n "$window" ] || fail "the window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y, WIDTH, HEIGHT
echo "window $window at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$WIDTH" -eq 664 ] || fail "window width $WIDTH, expected 664"
# The window has an icon: the theme's, or the 128 px one built into the program.
# (The whole output is read: a pipe cut short would end xprop with SIGPIPE.)
icon=$(xprop -id "$window" _NET_WM_ICON) || fail "xprop cannot read the window"
icon=${icon%%$'\n'*}
case "$icon" in
  *"Icon ("*) echo "window icon: ${icon#*Icon }" ;;
  *) fail "the window has no icon: $icon" ;;
esac

# The drawing area lies below the menu bar: the window's height less the 442-pixel client area
# and the 20-pixel status bar below it.
menu=$((HEIGHT - 442 - 20))
shot() { import -window root -crop "528x387+$X+$((Y + menu))" +repage "$1"; }

# The first timer tick starts the flock about a second after start-up; wait (up to 20 s on
# a busy machine) for two frames half a second apart that both show boids and differ.
lit() { convert "$1" -fuzz 0% -fill white +opaque black -format '%[fx:int(mean*w*h+0.5)]' info:; }
for _ in $(seq 40); do
  shot a.png
  sleep 0.5
  shot b.png
  litA=$(lit a.png)
  litB=$(lit b.png)
  difference=$(compare -metric AE a.png b.png null: 2>&1 || true)
  [ "$litA" -gt 0 ] && [ "$litB" -gt 0 ] && [ "${difference%%.*}" -gt 0 ] 2>/dev/null && break
done
echo "lit pixels: $litA, then $litB; pixels changed between the two frames: $difference"
[ "$litA" -gt 0 ] && [ "$litB" -gt 0 ] || fail "no boids on the drawing area"
[ "${difference%%.*}" -gt 0 ] 2>/dev/null || fail "the flock does not move"

# A click at (200, 150) of the drawing area places a yellow disc there.
xdotool mousemove --sync $((X + 200)) $((Y + menu + 150))
sleep 0.2
xdotool click 1
yellow() { case "$1" in *"255,255,0"*|yellow) return 0 ;; esac; return 1; }
for _ in $(seq 50); do
  sleep 0.1
  shot c.png
  pixel=$(convert c.png -format '%[pixel:p{200,150}]' info:)
  yellow "$pixel" && break
done
echo "pixel at the click: $pixel"
yellow "$pixel" || fail "no yellow disc at the click ($pixel)"

# Run, Pause (Alt+R, then p) freezes the drawing area; Run, Single step (Alt+R, then s)
# draws the next frame.
# On a busy machine a key can reach the menu before it is open and get lost; Escape first
# closes whatever such a lost key left open, so a try can be made again.
menu_key() {
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" || true
  xdotool key --window "$window" Escape
  sleep 0.2
  xdotool key --window "$window" "$1"
  sleep 0.5
  xdotool key "$2"
  sleep 0.5
}
changed() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
# The pause takes effect once the menu has been handled and the step under way has ended:
# from then on, every two screenshots half a second apart are the same. A try whose keys
# were lost leaves the flock flying: then the menu is asked again.
for _ in 1 2 3; do
  menu_key alt+r p
  for _ in $(seq 10); do
    shot d.png
    sleep 0.5
    shot e.png
    difference=$(changed d.png e.png)
    [ "${difference%%.*}" = 0 ] && break
  done
  [ "${difference%%.*}" = 0 ] && break
done
echo "pixels changed while paused: $difference"
[ "${difference%%.*}" = 0 ] || fail "the drawing area changes while paused"
for _ in 1 2 3; do
  menu_key alt+r s
  for _ in $(seq 20); do
    shot f.png
    difference=$(changed d.png f.png)
    [ "${difference%%.*}" -gt 0 ] 2>/dev/null && break
    sleep 0.25
  done
  [ "${difference%%.*}" -gt 0 ] 2>/dev/null && break
done
echo "pixels changed by a single step: $difference"
[ "${difference%%.*}" -gt 0 ] 2>/dev/null || fail "a single step changes nothing"
shot g.png
sleep 0.5
shot h.png
difference=$(changed g.png h.png)
echo "pixels changed after the single step: $difference"
[ "${difference%%.*}" = 0 ] || fail "the run goes on after a single step"

# The default speed is 60 steps a second: with "Stop after" 600 steps, Stop (Ctrl+.) and
# Start (Ctrl+R) make a run that moves for 10 s and then stops by itself. The time runs from
# the start key to the first of two equal screenshots (taken back to back, about 0.1 s
# apart), so it is long by at most one screenshot; within 10 % of 10 s passes. A loaded
# machine may hold a try up: up to three tries.
stop_steps=600
# "Stop after" stands at (584, 29) in the bottom panel, 44 x 21; the panel at (0, 387).
xdotool mousemove --sync $((X + 606)) $((Y + menu + 387 + 39))
sleep 0.2
xdotool click 1
sleep 0.2
xdotool key ctrl+a
xdotool type --delay 50 "$stop_steps"
now() { date +%s.%N; }
rate=""
for try in 1 2 3; do
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window" || true
  xdotool key ctrl+period
  sleep 0.5
  xdotool key ctrl+r
  started=$(now)
  moving=""
  for _ in $(seq 20); do
    shot m.png
    sleep 0.1
    shot n.png
    difference=$(changed m.png n.png)
    [ "${difference%%.*}" -gt 0 ] 2>/dev/null && { moving=yes; break; }
  done
  [ -n "$moving" ] || { echo "speed try $try: the run did not start"; continue; }
  stopped=""
  shot p.png
  previous=$(now)
  for _ in $(seq 400); do
    shot q.png
    taken=$(now)
    difference=$(changed p.png q.png)
    if [ "${difference%%.*}" = 0 ]; then stopped=$previous; break; fi
    mv q.png p.png
    previous=$taken
  done
  [ -n "$stopped" ] || { echo "speed try $try: the run did not stop by itself"; continue; }
  rate=$(awk -v n="$stop_steps" -v a="$started" -v b="$stopped" 'BEGIN {printf "%.1f", n / (b - a)}')
  echo "speed try $try: $stop_steps steps in $(awk -v a="$started" -v b="$stopped" 'BEGIN {printf "%.2f", b - a}') s, $rate steps per second"
  awk -v r="$rate" 'BEGIN {exit !(r >= 54 && r <= 66)}' && break
done
[ -n "$rate" ] || fail "no run stopped by itself after $stop_steps steps"
awk -v r="$rate" 'BEGIN {exit !(r >= 54 && r <= 66)}' ||
  fail "the default speed is $rate steps per second, not 60 within 10 %"

# View, Statistics (Alt+V, then s) shows the statistics window.
statistics=""
for _ in 1 2 3; do
  menu_key alt+v s
  for _ in $(seq 50); do
    statistics=$(xdotool search --onlyvisible --name '^Statistics$' 2>/dev/null | head -n1 || true)
    [ -n "$statistics" ] && break
    sleep 0.1
  done
  [ -n "$statistics" ] && break
done
[ -n "$statistics" ] || fail "View, Statistics shows no window titled Statistics"
echo "statistics window $statistics"

# View, Fit area to window (Alt+V, then f), then a larger window: the drawing area grows
# with it (black where the right-hand panel stood), and once the run goes on (Alt+R, then
# p) boids fly in the part beyond the designed 528 pixels.
# The statistics window opened beside this one, where the larger window will reach: it goes.
xdotool windowunmap --sync "$statistics"
# The title gives the area's size while the option is on.
for _ in 1 2 3; do
  menu_key alt+v f
  for _ in $(seq 20); do
    case "$(xdotool getwindowname "$window")" in *" - area "*) break ;; esac
    sleep 0.1
  done
  case "$(xdotool getwindowname "$window")" in *" - area "*) break ;; esac
done
title=$(xdotool getwindowname "$window")
echo "title: $title"
case "$title" in *" - area 528 x 387") ;; *) fail "View, Fit area to window: title $title" ;; esac
xdotool windowsize --sync "$window" 900 650 2>/dev/null || xdotool windowsize "$window" 900 650
for _ in $(seq 20); do
  case "$(xdotool getwindowname "$window")" in *" - area 764 x "*) break ;; esac
  sleep 0.1
done
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "title: $(xdotool getwindowname "$window")"
echo "window resized to ${WIDTH}x$HEIGHT"
[ "$WIDTH" -eq 900 ] || fail "the window cannot be resized with Fit area to window"
# The area now spans the width less the 136-pixel panel; what lay under the panel is area.
beyond() { import -window root -crop "$((900 - 136 - 528))x387+$((X + 528))+$((Y + menu))" +repage "$1"; }
beyond i.png
panel=$(convert i.png -format '%[fx:int(mean*255+0.5)]' info:)
echo "mean level where the panel stood: $panel"
[ "$panel" -lt 40 ] || fail "the drawing area did not grow with the window (mean level $panel)"
litBeyond=0
# The run of the speed check stopped by itself: Start (Ctrl+R) sets the flock flying again.
for _ in 1 2 3; do
  xdotool key ctrl+r
  for _ in $(seq 40); do
    beyond j.png
    litBeyond=$(lit j.png)
    [ "$litBeyond" -gt 0 ] && break
    sleep 0.25
  done
  [ "$litBeyond" -gt 0 ] && break
done
echo "lit pixels beyond the designed area: $litBeyond"
[ "$litBeyond" -gt 0 ] || fail "no boids beyond the designed area after the resize"

# File, Exit through the keyboard: Alt+F, then x.
for _ in 1 2 3; do
  menu_key alt+f x
  for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null || break
done
if kill -0 "$app" 2>/dev/null; then fail "File, Exit did not end the program"; fi
set +e
wait "$app"
code=$?
set -e
app=""
[ "$code" -eq 0 ] || fail "exit code $code"
echo "smoke: passed"
