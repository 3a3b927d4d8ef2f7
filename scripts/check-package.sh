#!/usr/bin/env bash
# Tries the Debian package the way a user of a fresh Debian 12 machine meets it, in a clean
# Debian 12 root that mmdebstrap makes from Debian's package servers:
#   apt-get install ./quorin-boids_<version>-1_amd64.deb; quorin-boids --version;
#   boids-headless --boids 25 --steps 10; the desktop entry's command opens the window (in Xvfb)
#   for an ordinary user, who saves a preset, which lands in ~/.config/quorin-boids/boids.ini;
#   apt-get purge and autoremove; nothing of the package is left behind.
# Without an argument it builds the release preset and the package first.
# Needs root (mmdebstrap's root mode) and a few minutes; the test command does not run it.
# Usage: scripts/check-package.sh [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package

if [ $# -gt 0 ]; then
  deb=$(readlink -f "$1")
else
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)"
  rm -rf build/package
  cpack -G DEB -B build/package --config build/release/CPackConfig.cmake
  deb=$(echo "$PWD"/build/package/quorin-boids_*-1_"$(dpkg --print-architecture)".deb)
fi
[ -f "$deb" ] || { echo "check-package: no package $deb" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "check-package: run it as root (mmdebstrap's root mode)" >&2; exit 1; }
version=$(dpkg-deb --field "$deb" Version)
version=${version%-*}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$deb" "$work/"
cat >"$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
# Runs as root inside the clean root.
set -euo pipefail
version=$1 deb=/root/$2
fail() { echo "check-package: $*" >&2; exit 1; }
# Everything but the package manager's own records, caches, logs and the users' homes.
listing() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /root -o -path /home -o -path /var/cache -o -path /var/lib/apt \
    -o -path /var/lib/dpkg -o -path /var/log \) -prune -o -print | LC_ALL=C sort
}
export DEBIAN_FRONTEND=noninteractive
useradd --create-home --shell /bin/bash flockwatcher
listing >/root/before.txt

echo "== apt-get install ./$(basename "$deb")"
cd /root
apt-get install -y -q "./$(basename "$deb")" >/root/install.log 2>&1 || { cat /root/install.log; fail "install failed"; }
dpkg -L quorin-boids >/root/package-files.txt

echo "== quorin-boids --version (no display)"
got=$(env -u DISPLAY quorin-boids --version)
echo "$got"
[ "$got" = "quorin-boids $version" ] || fail "expected 'quorin-boids $version'"

echo "== boids-headless --boids 25 --steps 10"
got=$(boids-headless --boids 25 --steps 10)
echo "$got"
[[ "$got" == "steps=10 boids=25 polarisation="* ]] || fail "unexpected output"

echo "== the desktop entry's command, as an ordinary user, saves a preset"
command=$(sed -n 's/^Exec=//p' /usr/share/applications/example.quorin.Boids.desktop)
Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/root/xvfb.log 2>&1 &
xvfb=$!
export DISPLAY=:7
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
runuser -u flockwatcher -- env -i PATH=/usr/bin:/bin HOME=/home/flockwatcher DISPLAY=:7 \
  sh -c "cd && exec $command" >/root/window.log 2>&1 &
app=$!
window=""
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --name "Quorin's Boids $version" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { cat /root/window.log; fail "the window did not appear"; }
eval "$(xdotool getwindowgeometry --shell "$window")"
menu=$((HEIGHT - 430))
xdotool windowfocus --sync "$window" || true
# The preset box (right-hand panel at 528, box at 8, 280) and "Save settings" (24, 320, 75 x 25).
xdotool mousemove --sync $((X + 528 + 40)) $((Y + menu + 290)) click 1
sleep 0.3
xdotool type --delay 50 Packaged
xdotool mousemove --sync $((X + 528 + 61)) $((Y + menu + 332)) click 1
ini=/home/flockwatcher/.config/quorin-boids/boids.ini
for _ in $(seq 50); do [ -f "$ini" ] && break; sleep 0.1; done
[ -f "$ini" ] || { cat /root/window.log; fail "no $ini after Save settings"; }
grep -q '^\[Packaged\]' "$ini" || fail "$ini lacks the section [Packaged]"
[ "$(stat -c %U "$ini")" = flockwatcher ] || fail "$ini does not belong to the user"
echo "saved: $ini"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true

echo "== apt-get purge quorin-boids, then autoremove"
apt-get purge -y -q quorin-boids >/root/purge.log 2>&1 || { cat /root/purge.log; fail "purge failed"; }
apt-get autoremove --purge -y -q >>/root/purge.log 2>&1 || { cat /root/purge.log; fail "autoremove failed"; }
dpkg-query -W quorin-boids >/dev/null 2>&1 && fail "the package is still known to dpkg"
left=""
while read -r path; do
  [ -e "$path" ] && [ ! -d "$path" ] && left+="$path"$'\n'
done </root/package-files.txt
[ -z "$left" ] || fail "files of the package are left: $left"
listing >/root/after.txt
if ! diff /root/before.txt /root/after.txt; then
  fail "the root differs from before the install (< before, > after)"
fi
echo "nothing left behind (the user's own ~/.config/quorin-boids stays, as user data does)"
INSIDE

echo "== a clean Debian 12 root, with Xvfb and xdotool to drive the window"
mmdebstrap --mode=root --variant=minbase --include=xvfb,xdotool bookworm /dev/null \
  --customize-hook="copy-in $work/inside.sh $work/$(basename "$deb") /root" \
  --customize-hook="chroot \"\$1\" bash /root/inside.sh $version $(basename "$deb")"
echo "check-package: passed"
