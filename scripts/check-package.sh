#!/usr/bin/env bash
# Tries the Debian packages the way a user of a fresh Debian 12 machine meets them, in a clean
# Debian 12 root that mmdebstrap makes from Debian's package servers:
#   the runner alone: apt-get install ./quorin-boids-headless_<version>-1_amd64.deb pulls at
#   most 10 packages, none of Qt or X; boids-headless --boids 25 --steps 10; purge and
#   autoremove leave the root as it was;
#   then, with Xvfb, xdotool and ImageMagick installed to drive the window: apt-get install
#   ./quorin-boids-headless_*.deb ./quorin-boids_*.deb; quorin-boids --version; the desktop
#   entry's command opens the window (in Xvfb) for an ordinary user, who saves a preset, which
#   lands in ~/.config/quorin-boids/boids.ini; apt-get purge and autoremove; nothing of the
#   packages is left behind. Then, where the Python module's package python3-quorin-boids
#   lies beside them, that one: apt-get install, python3 -c "import quorin_boids" and a few
#   steps, purge; none of its files is left.
# Without arguments it builds the release preset and the packages first.
# Needs root (mmdebstrap's root mode) and a few minutes; the test command does not run it.
# Usage: scripts/check-package.sh [HEADLESS.deb WINDOW.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package

if [ $# -eq 2 ]; then
  headless=$(readlink -f "$1") window=$(readlink -f "$2")
elif [ $# -eq 0 ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)"
  rm -rf build/package
  cpack -G DEB -B build/package --config build/release/CPackConfig.cmake
  arch=$(dpkg --print-architecture)
  headless=$(echo "$PWD"/build/package/quorin-boids-headless_*-1_"$arch".deb)
  window=$(echo "$PWD"/build/package/quorin-boids_*-1_"$arch".deb)
else
  echo "usage: $0 [HEADLESS.deb WINDOW.deb]" >&2; exit 2
fi
for deb in "$headless" "$window"; do
  [ -f "$deb" ] || { echo "check-package: no package $deb" >&2; exit 1; }
done
[ "$(dpkg-deb --field "$headless" Package)" = quorin-boids-headless ] \
  || { echo "check-package: $headless is not quorin-boids-headless" >&2; exit 2; }
[ "$(dpkg-deb --field "$window" Package)" = quorin-boids ] \
  || { echo "check-package: $window is not quorin-boids" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "check-package: run it as root (mmdebstrap's root mode)" >&2; exit 1; }
version=$(dpkg-deb --field "$window" Version)
python_deb=$(dirname "$window")/python3-quorin-boids_$(dpkg-deb --field "$window" Version)_$(dpkg --print-architecture).deb
[ -f "$python_deb" ] || python_deb=""
version=${version%-*}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$headless" "$window" ${python_deb:+"$python_deb"} "$work/"
cat >"$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
# Runs as root inside the clean root.
set -euo pipefail
fail() { echo "check-package: $*" >&2; exit 1; }
if [ "$1" = window ]; then
  # window VERSION COMMAND: the user's session in an X server of its own. It runs in a network
  # namespace of its own (unshare --net): the root shares the host's abstract sockets, where
  # X servers listen, so the server here and one of the host could take each other's clients.
  version=$2 command=$3
  . /root/xvfb.sh  # Xvfb picks a free display itself
  start_xvfb /root || { cat /root/xvfb.log; fail "Xvfb did not start"; }
  trap 'kill "$xvfb" 2>/dev/null || true' EXIT
  cd /tmp
  bash /root/use_window.sh "$version" runuser -u flockwatcher -- \
    env -i PATH=/usr/bin:/bin HOME=/home/flockwatcher DISPLAY="$DISPLAY" sh -c "cd && exec $command"
  exit 0
fi
version=$1 headless=$2 window=$3 python_deb=${4:+/root/$4}
# Everything but the package manager's own records, caches, logs and the users' homes.
listing() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /root -o -path /home -o -path /var/cache -o -path /var/lib/apt \
    -o -path /var/lib/dpkg -o -path /var/log \) -prune -o -print | LC_ALL=C sort
}
export DEBIAN_FRONTEND=noninteractive
installed() { dpkg-query -W -f='${db:Status-Status} ${Package}\n' | awk '$1 != "not-installed" {print $2}' | LC_ALL=C sort; }
# remove PACKAGE...: purges them and autoremoves what they pulled in (and what apt keeps
# because packages that were there before recommend it, shared-mime-info for GLib, say), then
# checks that no file of theirs and nothing else of the install is left.
remove() {
  local package kept left="" path
  for package in "$@"; do dpkg -L "$package"; done >/root/package-files.txt
  apt-get purge -y -q "$@" >/root/purge.log 2>&1 || { cat /root/purge.log; fail "purge failed"; }
  apt-get autoremove --purge -y -q >>/root/purge.log 2>&1 || { cat /root/purge.log; fail "autoremove failed"; }
  for package in "$@"; do
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo not-installed)" = not-installed ] \
      || fail "$package is still known to dpkg"
  done
  kept=$(installed | LC_ALL=C comm -13 /root/packages-before.txt -)
  if [ -n "$kept" ]; then
    echo "apt kept, as recommended by packages that were there before: $(echo $kept); purging them"
    apt-get purge -y -q $kept >>/root/purge.log 2>&1 || { cat /root/purge.log; fail "purge of $kept failed"; }
  fi
  while read -r path; do
    [ -e "$path" ] && [ ! -d "$path" ] && left+="$path"$'\n'
  done </root/package-files.txt
  [ -z "$left" ] || fail "files of the packages are left: $left"
  listing >/root/after.txt
  if ! diff /root/before.txt /root/after.txt; then
    fail "the root differs from before the install (< before, > after)"
  fi
}
cd /root

echo "== the runner alone: apt-get install ./$headless"
listing >/root/before.txt
installed >/root/packages-before.txt
apt-get install -y -q "./$headless" >/root/install.log 2>&1 || { cat /root/install.log; fail "install failed"; }
pulled=$(installed | LC_ALL=C comm -13 /root/packages-before.txt -)
echo "installed $(wc -w <<<"$pulled") packages: $(echo $pulled)"
[ "$(wc -w <<<"$pulled")" -le 10 ] || fail "quorin-boids-headless pulls more than 10 packages"
graphical=$(grep -E '^(lib)?qt|^libx|^x11|^libgl|^libegl|^libwayland|^libfontconfig|^libfreetype' <<<"$pulled" || true)
[ -z "$graphical" ] || fail "quorin-boids-headless pulls in $(echo $graphical)"
got=$(boids-headless --boids 25 --steps 10)
echo "$got"
[[ "$got" == "steps=10 boids=25 polarisation="* ]] || fail "unexpected output"
[ "$(boids-headless --version)" = "boids-headless $version" ] || fail "boids-headless --version: $(boids-headless --version)"
[ -f /usr/share/man/man1/boids-headless.1.gz ] || fail "no manual page boids-headless(1)"
echo "== apt-get purge quorin-boids-headless, then autoremove"
remove quorin-boids-headless
echo "nothing of the runner's package left behind"

echo "== Xvfb, xdotool and ImageMagick to drive the window"
apt-get install -y -q xvfb xdotool imagemagick >/root/tools.log 2>&1 || { cat /root/tools.log; fail "could not install the tools"; }
useradd --create-home --shell /bin/bash flockwatcher
listing >/root/before.txt
installed >/root/packages-before.txt

echo "== apt-get install ./$headless ./$window"
apt-get install -y -q "./$headless" "./$window" >/root/install.log 2>&1 || { cat /root/install.log; fail "install failed"; }

echo "== quorin-boids --version (no display)"
got=$(env -u DISPLAY quorin-boids --version)
echo "$got"
[ "$got" = "quorin-boids $version" ] || fail "expected 'quorin-boids $version'"

echo "== the desktop entry's command, as an ordinary user: a preset and the About document"
command=$(sed -n 's/^Exec=//p' /usr/share/applications/example.quorin.Boids.desktop)
unshare --net bash /root/inside.sh window "$version" "$command"
user=/home/flockwatcher/.config/quorin-boids
grep -q '^\[Packaged\]' "$user/boids.ini" || fail "no preset [Packaged] in $user/boids.ini"
grep -q 'Quorin' "$user/about.rtf" || fail "no saved About document in $user"
[ "$(stat -c %U "$user/boids.ini")" = flockwatcher ] || fail "$user/boids.ini is not the user's"
ls -l "$user"

echo "== apt-get purge quorin-boids quorin-boids-headless, then autoremove"
remove quorin-boids quorin-boids-headless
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

echo "== a clean Debian 12 root"
mmdebstrap --mode=root --variant=minbase bookworm /dev/null \
  --customize-hook="copy-in $work/inside.sh tests/package/use_window.sh scripts/xvfb.sh $work/$(basename "$headless") $work/$(basename "$window") ${python_deb:+$work/$(basename "$python_deb")} /root" \
  --customize-hook="chroot \"\$1\" bash /root/inside.sh $version $(basename "$headless") $(basename "$window") ${python_deb:+$(basename "$python_deb")}"
echo "check-package: passed"
