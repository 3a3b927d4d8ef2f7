#!/usr/bin/env bash
# Makes the Debian package with CPack and checks its name, its control fields (dependencies
# worked out by dpkg-shlibdeps), that it installs under /usr only, and that its programs are
# stripped.
# With PYTHON (the module's interpreter) also the Python module's package python3-quorin-boids.
# Usage: deb_test.sh BUILD_DIR VERSION [PYTHON]
set -euo pipefail
build=$1 version=$2 python=${3:-}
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

[ -n "$python" ] || exit 0
deb=$work/python3-quorin-boids_${version}-1_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work"; fail "no $(basename "$deb")"; }
[ "$(field Package)" = python3-quorin-boids ] || fail "Package: $(field Package)"
depends=$(field Depends)
echo "Depends: $depends"
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for package in python3 python3-numpy libc6 libstdc++6; do
  grep -qxF "$package" <<<"$names" || fail "Depends lacks $package"
done
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '/$')
module=$(grep -E '^\./usr/lib/python3/dist-packages/quorin_boids\.cpython-[0-9]+-.*\.so$' <<<"$contents") \
  || fail "no module in usr/lib/python3/dist-packages: $contents"
rm -rf "$work/root" && dpkg-deb --extract "$deb" "$work/root"
readelf --sections "$work/root/$module" | grep -q '\.symtab' && fail "$module is not stripped"
got=$(PYTHONPATH=$work/root/usr/lib/python3/dist-packages "$python" -c \
      "import quorin_boids; f = quorin_boids.Flock(boids=25); f.step(10); print(f.steps)")
[ "$got" = 10 ] || fail "the packaged module steps: $got"
echo "deb: $(basename "$deb") is sound"
