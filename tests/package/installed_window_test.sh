#!/usr/bin/env bash
# The installed window program, run by a user in Xvfb from some working folder: the preset and
# the About document it saves land in the user's configuration folder, nothing in the prefix
# or the working folder.
# Usage: installed_window_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
here=$(dirname "$(readlink -f "$0")")
work=$(mktemp -d)
cleanup() {
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "installed window: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
mkdir -p "$work/home" "$work/somewhere"
find "$prefix" "$work/somewhere" | LC_ALL=C sort >"$work/before.txt"

# Xvfb picks a free display itself.
. "$here/../../scripts/xvfb.sh"
start_xvfb "$work" || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }

cd "$work/somewhere"
"$here/use_window.sh" "$version" env -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME HOME="$work/home" \
  "$prefix/bin/quorin-boids"

user=$work/home/.config/quorin-boids
grep -q '^\[Packaged\]' "$user/boids.ini" 2>/dev/null || fail "no preset [Packaged] in $user/boids.ini"
grep -q 'Quorin' "$user/about.rtf" 2>/dev/null || fail "no saved About document in $user"
[ "$(stat -c %a "$user")" = 700 ] || fail "$user is not the user's alone"
find "$prefix" "$work/somewhere" | LC_ALL=C sort >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" || fail "the prefix or the working folder changed"
echo "installed window: preset and About document saved in $user"
