#!/usr/bin/env bash
# Tries the Debian package the way a user of a fresh Debian 12 machine meets it, in a clean
# Debian 12 root that mmdebstrap makes from Debian's package servers:
#   apt-get install ./quorin-boids_<version>-1_amd64.deb; quorin-boids --version;
#   boids-headless --boids 25 --steps 10; the desktop entry's command opens the window (in Xvfb)
#   for an ordinary user, who saves a preset, which lands in ~/.config/quorin-boids/boids.ini;
#   apt-get purge and autoremove; nothing of the package is left behind. Then, where the
#   Python module's package python3-quorin-boids lies beside it, that one: apt-get install,
#   python3 -c "import quorin_boids" and a few steps, purge; none of its files is left.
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
python_deb=$(dirname "$deb")/python3-quorin-boids_${version}_$(dpkg --print-architecture).deb
[ -f "$python_deb" ] || python_deb=""
version=${version%-*}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$deb" ${python_deb:+"$python_deb"} "$work/"
cat >"$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
# Runs as root inside the clean root.
set -euo pipefail
version=$1 deb=/root/$2 python_deb=${3:+/root/$3}
fail() { echo "check-package: $*" >&2; exit 1; }
# Everything but the package manager's own records, caches, logs and the users' homes.
listing() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /root -o -path /home -o -path /var/cache -o -path /var/lib/apt \
    -o -path /var/lib/dpkg -o -path /var/log \) -prune -o -print | LC_ALL=C sort
}
export DEBIAN_FRONTEND=noninteractive
installed() { dpkg-query -W -f='${db:Status-Status} ${Package}\n' | awk '$1 != "not-installed" {print $2}' | LC_ALL=C sort; }
useradd --create-home --shell /bin/bash flockwatcher
listing >/root/before.txt
installed >/root/packages-before.txt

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

echo "== the desktop entry's command, as an ordinary user: a preset and the About document"
command=$(sed -n 's/^Exec=//p' /usr/share/applications/example.quorin.Boids.desktop)
Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/root/xvfb.log 2>&1 &
xvfb=$!
export DISPLAY=:7
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
cd /tmp
bash /root/use_window.sh "$version" runuser -u flockwatcher -- \
  env -i PATH=/usr/bin:/bin HOME=/home/flockwatcher DISPLAY=:7 sh -c "cd && exec $command"
user=/home/flockwatcher/.config/quorin-boids
grep -q '^\[Packaged\]' "$user/boids.ini" || fail "no preset [Packaged] in $user/boids.ini"
grep -q 'Quorin' "$user/about.rtf" || fail "no saved About document in $user"
[ "$(stat -c %U "$user/boids.ini")" = flockwatcher ] || fail "$user/boids.ini is not the user's"
ls -l "$user"
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true

echo "== apt-get purge quorin-boids, then autoremove"
apt-get purge -y -q quorin-boids >/root/purge.log 2>&1 || { cat /root/purge.log; fail "purge failed"; }
apt-get autoremove --purge -y -q >>/root/purge.log 2>&1 || { cat /root/purge.log; fail "autoremove failed"; }
[ "$(dpkg-query -W -f='${db:Status-Status}' quorin-boids 2>/dev/null || echo not-installed)" = not-installed ] \
  || fail "the package is still known to dpkg"
# apt keeps what packages that were there before recommend (shared-mime-info for GLib, say);
# those came with the install, so they go too before the root is compared.
kept=$(installed | LC_ALL=C comm -13 /root/packages-before.txt -)
if [ -n "$kept" ]; then
  echo "apt kept, as recommended by packages that were there before: $(echo $kept); purging them"
  apt-get purge -y -q $kept >>/root/purge.log 2>&1 || { cat /root/purge.log; fail "purge of $kept failed"; }
fi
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

[ -n "$python_deb" ] || exit 0
echo "== apt-get install ./$(basename "$python_deb"), import quorin_boids, purge"
cd /root
apt-get install -y -q "./$(basename "$python_deb")" >/root/install.log 2>&1 || { cat /root/install.log; fail "install of the module failed"; }
dpkg -L python3-quorin-boids >/root/package-files.txt
got=$(cd /tmp && python3 -c "import quorin_boids; f = quorin_boids.Flock(boids=25); f.step(10); print(quorin_boids.__version__, f.steps)")
echo "$got"
[ "$got" = "$version 10" ] || fail "expected '$version 10' from the module"
apt-get purge -y -q python3-quorin-boids >/root/purge.log 2>&1 || { cat /root/purge.log; fail "purge of the module failed"; }
while read -r path; do
  [ -e "$path" ] && [ ! -d "$path" ] && fail "a file of the module's package is left: $path"
done </root/package-files.txt
echo "the module imports and steps; its package leaves nothing behind"
INSIDE

echo "== a clean Debian 12 root, with Xvfb, xdotool and ImageMagick to drive the window"
mmdebstrap --mode=root --variant=minbase --include=xvfb,xdotool,imagemagick bookworm /dev/null \
  --customize-hook="copy-in $work/inside.sh tests/package/use_window.sh $work/$(basename "$deb") ${python_deb:+$work/$(basename "$python_deb")} /root" \
  --customize-hook="chroot \"\$1\" bash /root/inside.sh $version $(basename "$deb") ${python_deb:+$(basename "$python_deb")}"
echo "check-package: passed"
