# Sourced by the scripts and tests that run the window in a real X server.
#
# start_xvfb WORK [SCREEN]: starts Xvfb on a display it picks itself (-displayfd), keeps its
# log in WORK/xvfb.log, sets xvfb (its process) and exports DISPLAY; returns 1 when no
# server came up within 10 s.
start_xvfb() {
  local work=$1 screen=${2:-1024x768x24}
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  # The number is written once the server accepts clients, and ends in a line break.
  local _
  for _ in $(seq 100); do
    [ -s "$work/display" ] && [ -z "$(tail -c 1 "$work/display")" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$work/display" ] && [ -z "$(tail -c 1 "$work/display")" ] || return 1
  export DISPLAY=":$(head -n 1 "$work/display")"
  xdotool getdisplaygeometry >/dev/null 2>&1
}

# find_window TITLE: prints the first visible window whose title matches TITLE, waiting up
# to 10 s; prints nothing when none appeared.
find_window() {
  local window="" _
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  echo "$window"
}
