#!/usr/bin/env bash
# Makes the Debian package with CPack and checks its name, its control fields (dependencies
# worked out by dpkg-shlibdeps), that it installs under /usr only, and that its programs are
# stripped.
# Usage: deb_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "deb: $*" >&2; exit 1; }

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$work/quorin-boids_${version}-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work"; fail "no $(basename "$deb")"; }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quorin-boids ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version)"
depends=$(field Depends)
echo "Depends: $depends"
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  grep -qxF "$package" <<<"$names" || fail "Depends lacks $package"
done
[ -n "$(field Description)" ] && [ -n "$(field Maintainer)" ] || fail "no Description or Maintainer"

outside=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -Ev '^\./(usr/.*)?$' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

dpkg-deb --extract "$deb" "$work/root"
for program in quorin-boids boids-headless; do
  if readelf --sections "$work/root/usr/bin/$program" | grep -q '\.symtab'; then
    fail "usr/bin/$program is not stripped"
  fi
done
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -q '^\./md5sums$' || fail "no md5sums"
echo "deb: $(basename "$deb") is sound"
