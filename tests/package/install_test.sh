#!/usr/bin/env bash
# Installs the build under a prefix of its own and checks what lands where, and that the
# files that carry the version all carry the one of the build.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION APP_ID [PYTHON]
# With PYTHON (the interpreter the module is built for), the module is installed as well and
# must import from the prefix.
set -euo pipefail
build=$1 source=$2 version=$3 id=$4 python=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install: $*" >&2; exit 1; }

# Not the configured prefix: the layout must follow --prefix.
prefix=$work/some/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }

expected=$(LC_ALL=C sort <<EOF2
bin/boids-headless
bin/quorin-boids
share/applications/$id.desktop
share/doc/quorin-boids-headless/changelog.Debian.gz
share/doc/quorin-boids-headless/changelog.gz
share/doc/quorin-boids-headless/copyright
share/doc/quorin-boids/changelog.Debian.gz
share/doc/quorin-boids/changelog.gz
share/doc/quorin-boids/copyright
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/man/man1/boids-headless.1.gz
share/man/man1/quorin-boids.1.gz
share/metainfo/$id.metainfo.xml
share/quorin-boids/about.rtf
EOF2
)
if [ -n "$python" ]; then
  module=$(cd "$build/src/python" && ls quorin_boids.*.so)
  expected=$(LC_ALL=C sort <<<"$expected
lib/python3/dist-packages/$module
lib/python3/dist-packages/quorin_boids.pyi")
fi
actual=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
diff <(echo "$expected") <(echo "$actual") || fail "installed files differ from the list (< expected, > installed)"

for program in quorin-boids boids-headless; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quorin-boids" --version)
[ "$got" = "quorin-boids $version" ] || fail "installed quorin-boids --version: $got"
got=$("$prefix/bin/boids-headless" --version)
[ "$got" = "boids-headless $version" ] || fail "installed boids-headless --version: $got"
exec_line=$(grep '^Exec=' "$prefix/share/applications/$id.desktop")
[ -x "$prefix/bin/${exec_line#Exec=}" ] || fail "the desktop file starts '${exec_line#Exec=}', which is not installed"

for size in 48 128 256; do
  got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png")
  [ "$got" = "${size}x$size" ] || fail "the $size px icon is $got"
done

about=$prefix/share/quorin-boids/about.rtf
# The shipped document is the one in data/, byte for byte, with the version filled in.
sed "s/@PROJECT_VERSION@/$version/" "$source/data/about.rtf" | cmp - "$about" \
  || fail "about.rtf differs from data/about.rtf with version $version"
grep -q "Version $version" "$about" || fail "about.rtf does not show version $version"
grep -q "<release version=\"$version\" date=\"[0-9-]*\">" "$prefix/share/metainfo/$id.metainfo.xml" \
  || fail "the metainfo's release is not $version"

for page in quorin-boids boids-headless; do
  file=$prefix/share/man/man1/$page.1.gz
  gzip -t "$file" || fail "$page.1.gz is not gzip"
  grep -q "^\.TH .*\"$page $version\"" <<<"$(zcat "$file")" || fail "$page(1) does not name version $version"
  warnings=$(zcat "$file" | groff -man -Tutf8 -ww -z 2>&1 || true)
  [ -z "$warnings" ] || fail "$page(1) has troff warnings: $warnings"
done
if [ -n "$python" ]; then
  got=$(PYTHONPATH=$prefix/lib/python3/dist-packages "$python" -c \
        "import quorin_boids; print(quorin_boids.__file__, quorin_boids.__version__)")
  [ "$got" = "$prefix/lib/python3/dist-packages/$module $version" ] \
    || fail "the installed module imports as: $got"
fi
echo "install: $(wc -l <<<"$actual") files under the prefix, as listed"
