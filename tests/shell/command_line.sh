#!/usr/bin/env bash
# The window program's command line without any display: a bad argument is refused with
# exit code 2 before the window system is asked for, Qt's own options and their values are
# left to Qt, and --help or --version into a full standard output fail with exit code 1.
# Usage: command_line.sh WINDOW_PROGRAM
set -uo pipefail
program=$1
fail() { echo "command line: $*" >&2; exit 1; }
bare=(env -i PATH=/usr/bin:/bin)

# expect CODE MESSAGE ARGUMENT...: exit code CODE and MESSAGE on the standard error.
expect() {
  local code=$1 message=$2
  shift 2
  err=$("${bare[@]}" "$program" "$@" 2>&1 >/dev/null)
  got=$?
  [ "$got" -eq "$code" ] || fail "'$*' gave exit code $got, expected $code ($err)"
  grep -qF -- "$message" <<<"$err" || fail "'$*' said: $err"
}
expect 2 "quorin-boids: Unknown option 'bogus'." --bogus
expect 2 "quorin-boids: Unknown option 'bogus'." -style fusion --bogus
expect 2 "quorin-boids: Unknown option 'x'." -platform=xcb -reverse -x
expect 2 "quorin-boids: unexpected argument 'stray'" --platform offscreen stray

got=$("${bare[@]}" "$program" -style fusion -reverse --version) || fail "-style fusion -reverse --version failed"
grep -q '^quorin-boids ' <<<"$got" || fail "--version after Qt's options printed '$got'"

for option in --help --version; do
  err=$("${bare[@]}" "$program" "$option" 2>&1 >/dev/full)
  got=$?
  [ "$got" -eq 1 ] || fail "$option >/dev/full gave exit code $got, expected 1"
  [ "$err" = "quorin-boids: cannot write to the standard output" ] || fail "$option >/dev/full said: $err"
done
echo "command line: as expected"
