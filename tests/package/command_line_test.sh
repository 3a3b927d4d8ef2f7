#!/usr/bin/env bash
# The window program's command line: --help and --version answer without any display, Qt's
# own options pass, anything else is refused with exit code 2.
# Usage: command_line_test.sh WINDOW_PROGRAM VERSION
set -euo pipefail
program=$1 version=$2
fail() { echo "command line: $*" >&2; exit 1; }
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

for option in --version -v; do
  got=$("${nodisplay[@]}" "$program" "$option") || fail "$option failed"
  [ "$got" = "quorin-boids $version" ] || fail "$option printed '$got'"
done
for option in --help -h; do
  got=$("${nodisplay[@]}" "$program" "$option") || fail "$option failed"
  grep -q -- '--version' <<<"$got" || fail "$option does not mention --version"
  grep -q '~/.config/quorin-boids' <<<"$got" || fail "$option does not say where the files go"
done
# Qt takes its own options out before the program looks at the rest.
got=$("${nodisplay[@]}" "$program" -platform offscreen --version 2>/dev/null) || fail "-platform refused"
[ "$got" = "quorin-boids $version" ] || fail "-platform offscreen --version printed '$got'"

refused() {
  local expected=$1
  shift
  set +e
  err=$(QT_QPA_PLATFORM=offscreen "$program" "$@" 2>&1 >/dev/null)
  code=$?
  set -e
  [ "$code" -eq 2 ] || fail "$* gave exit code $code, expected 2"
  grep -qF "quorin-boids: $expected" <<<"$err" || fail "$* said: $err"
}
refused "Unknown option 'bogus'." --bogus
refused "unexpected argument 'stray'" stray
echo "command line: as expected"
