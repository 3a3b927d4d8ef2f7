#!/usr/bin/env bash
# Makes the Debian packages with CPack and checks them: their names and control fields
# (dependencies worked out by dpkg-shlibdeps; the runner's package needs nothing of Qt or X,
# the window's depends on the runner's of the same version), which files each holds (under
# /usr only, none in both), that the programs are stripped, and that lintian finds the
# hardening of Debian's build flags (_FORTIFY_SOURCE, relro, bindnow, PIE) in them.
# With PYTHON (the module's interpreter) also the Python module's package python3-quorin-boids.
# Usage: deb_test.sh BUILD_DIR VERSION LINTIAN|none [PYTHON] (none: a build without those flags)
set -euo pipefail
# Under pipefail, a grep -q that ends a pipe early can fail the pipe (SIGPIPE), so every
# grep -q here reads a here-string.
build=$1 version=$2 lintian=$3 python=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "deb: $*" >&2; exit 1; }

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
headless=$work/quorin-boids-headless_${version}-1_$arch.deb
window=$work/quorin-boids_${version}-1_$arch.deb
module_deb=$work/python3-quorin-boids_${version}-1_$arch.deb
made=$(cd "$work" && ls -- *.deb | LC_ALL=C sort)
expected_debs="$(basename "$headless")"$'\n'"$(basename "$window")"
if [ -n "$python" ]; then
  expected_debs=$(LC_ALL=C sort <<<"$expected_debs"$'\n'"$(basename "$module_deb")")
fi
[ "$made" = "$expected_debs" ] \
  || fail "cpack made: $(echo $made); expected $(echo $expected_debs)"

field() { dpkg-deb --field "$1" "$2"; }
depends() { field "$1" Depends | sed 's/ ([^)]*)//g; s/, /\n/g'; }
# The files of a package, without its folders.
contents() { dpkg-deb --contents "$1" | awk '{print $6}' | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort; }
for deb in "$headless" "$window"; do
  name=$(basename "${deb%%_*}")
  [ "$(field "$deb" Package)" = "$name" ] || fail "$name: Package: $(field "$deb" Package)"
  [ "$(field "$deb" Version)" = "$version-1" ] || fail "$name: Version: $(field "$deb" Version)"
  [ -n "$(field "$deb" Description)" ] && [ -n "$(field "$deb" Maintainer)" ] \
    || fail "$name: no Description or Maintainer"
  echo "$name Depends: $(field "$deb" Depends)"
  outside=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -Ev '^\./(usr/.*)?$' || true)
  [ -z "$outside" ] || fail "$name: files outside /usr: $outside"
  grep -qx '\./md5sums' <<<"$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)" || fail "$name: no md5sums"
  dpkg-deb --extract "$deb" "$work/root"
done

# The runner's package: the runner, its manual page and the documents Debian asks for; it
# depends on the C and C++ runtime and nothing that draws on a screen.
expected="usr/bin/boids-headless
usr/share/doc/quorin-boids-headless/changelog.Debian.gz
usr/share/doc/quorin-boids-headless/changelog.gz
usr/share/doc/quorin-boids-headless/copyright
usr/share/man/man1/boids-headless.1.gz"
diff <(echo "$expected") <(contents "$headless") \
  || fail "quorin-boids-headless holds other files (< expected, > held)"
for package in libc6 libstdc++6; do
  grep -qxF "$package" <<<"$(depends "$headless")" || fail "quorin-boids-headless: Depends lacks $package"
done
graphical=$(depends "$headless" \
  | grep -E '^(lib)?qt|^libx|^libgl|^libegl|^libopengl|^libwayland|^libfontconfig|^libfreetype|^libdbus|^libglib' \
  || true)
[ -z "$graphical" ] || fail "quorin-boids-headless depends on $(echo $graphical)"

# The window's package: Qt, its windowing plugins, and the runner's package of this version.
grep -qF "quorin-boids-headless (= $version-1)" <<<"$(field "$window" Depends)" \
  || fail "quorin-boids: Depends lacks quorin-boids-headless (= $version-1)"
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  grep -qxF "$package" <<<"$(depends "$window")" || fail "quorin-boids: Depends lacks $package"
done
grep -qxF usr/bin/quorin-boids <<<"$(contents "$window")" || fail "quorin-boids lacks usr/bin/quorin-boids"
# FFmpeg's libraries, which recording loads at run time: suggested by the runner (a node
# that only sweeps does without), recommended by the window; never depended on.
ffmpeg="libavcodec59, libavformat59, libavutil57"
[ "$(field "$headless" Suggests)" = "$ffmpeg" ] \
  || fail "quorin-boids-headless: Suggests: $(field "$headless" Suggests)"
[ "$(field "$window" Recommends)" = "$ffmpeg" ] \
  || fail "quorin-boids: Recommends: $(field "$window" Recommends)"
! { depends "$headless"; depends "$window"; } | grep -q '^libav\|^libsw' \
  || fail "a package depends on FFmpeg"
both=$(LC_ALL=C comm -12 <(contents "$headless") <(contents "$window"))
[ -z "$both" ] || fail "files in both packages: $both"

for program in quorin-boids boids-headless; do
  if grep -q '\.symtab' <<<"$(readelf --sections "$work/root/usr/bin/$program")"; then
    fail "usr/bin/$program is not stripped"
  fi
done

# lintian gives these tags as information; any of them, or lintian failing to check, fails.
if [ "$lintian" = none ]; then
  echo "deb: $(basename "$headless") and $(basename "$window") are sound (built without Debian's flags)"
else
  hardening=hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro,hardening-no-pie
  if ! "$lintian" --fail-on error,warning,info --tags "$hardening" "$headless" "$window" >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log"
    fail "lintian finds the hardening of Debian's build flags missing"
  fi
  echo "deb: $(basename "$headless") and $(basename "$window") are sound"
fi

# The Python module's package: the module for Debian's python3, which imports and steps.
[ -n "$python" ] || exit 0
deb=$module_deb
[ "$(field "$deb" Package)" = python3-quorin-boids ] || fail "Package: $(field "$deb" Package)"
echo "python3-quorin-boids Depends: $(field "$deb" Depends)"
for package in python3 python3-numpy libc6 libstdc++6; do
  grep -qxF "$package" <<<"$(depends "$deb")" || fail "python3-quorin-boids: Depends lacks $package"
done
module=$(grep -E '^usr/lib/python3/dist-packages/quorin_boids\.cpython-[0-9]+-.*\.so$' <<<"$(contents "$deb")") \
  || fail "no module in usr/lib/python3/dist-packages: $(contents "$deb")"
rm -rf "$work/module" && dpkg-deb --extract "$deb" "$work/module"
if grep -q '\.symtab' <<<"$(readelf --sections "$work/module/$module")"; then
  fail "$module is not stripped"
fi
got=$(PYTHONPATH=$work/module/usr/lib/python3/dist-packages "$python" -c \
      "import quorin_boids; f = quorin_boids.Flock(boids=25); f.step(10); print(f.steps)")
[ "$got" = 10 ] || fail "the packaged module steps: $got"
echo "deb: $(basename "$deb") is sound"
