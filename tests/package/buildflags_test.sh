#!/usr/bin/env bash
# cmake/buildflags.cmake in a project of its own: with dpkg-buildflags' defaults it takes the
# hardening (fortify, stack protector, relro, bindnow) and leaves -O and -g to the build type;
# a flag that might change the floating-point results, whichever way it comes in, stops the
# configuration with a message that names it.
# Usage: buildflags_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "buildflags: $*" >&2; exit 1; }

mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(buildflags NONE)
include($source/cmake/buildflags.cmake)
get_directory_property(compile COMPILE_OPTIONS)
get_directory_property(link LINK_OPTIONS)
file(WRITE \${PROJECT_BINARY_DIR}/flags.txt "\${compile};\${link}")
EOF
# configure NAME=VALUE...: configures the project afresh in that environment; the flags it
# took, one a line, are in $work/flags.txt, its output in $work/configure.log.
configure() {
  rm -rf "$work/build" "$work/flags.txt"
  env -u DEB_BUILD_MAINT_OPTIONS -u DEB_CXXFLAGS_APPEND -u DEB_LDFLAGS_APPEND -u DEB_CPPFLAGS_APPEND \
    "$@" cmake -S "$work/project" -B "$work/build" -DBOIDS_DEBIAN_BUILDFLAGS=ON >"$work/configure.log" 2>&1 \
    || return 1
  tr ';' '\n' <"$work/build/flags.txt" >"$work/flags.txt"
}

configure || { cat "$work/configure.log"; fail "the defaults were refused"; }
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wl,-z,relro -Wl,-z,now; do
  grep -qxF -- "$flag" "$work/flags.txt" || fail "the defaults lack $flag: $(echo $(cat "$work/flags.txt"))"
done
if grep -Ex -- '-O[0-3s]?|-g' "$work/flags.txt"; then fail "-O or -g taken from dpkg-buildflags"; fi

# Each way a flag comes in, and flags that change floating-point results or the machine.
while read -r variable value flag; do
  if configure "$variable=$value"; then fail "$variable=$value was taken"; fi
  grep -qF -- "gives $flag" "$work/configure.log" \
    || { cat "$work/configure.log"; fail "$variable=$value: no message naming $flag"; }
done <<'CASES'
DEB_CXXFLAGS_APPEND -ffast-math -ffast-math
DEB_CXXFLAGS_APPEND -march=native -march=native
DEB_CXXFLAGS_APPEND -ffp-contract=fast -ffp-contract=fast
DEB_CPPFLAGS_APPEND -DNDEBUG=0 -DNDEBUG=0
DEB_LDFLAGS_APPEND -Wl,-O1,--icf=all -Wl,-O1,--icf=all
DEB_BUILD_MAINT_OPTIONS optimize=+lto -flto=auto
CASES

# A hardening feature switched off by the caller stays off.
configure DEB_BUILD_MAINT_OPTIONS=hardening=-bindnow || { cat "$work/configure.log"; fail "hardening=-bindnow refused"; }
if grep -qxF -- -Wl,-z,now "$work/flags.txt"; then fail "hardening=-bindnow still links with -z now"; fi
echo "buildflags: the hardening taken, -O and -g left, unsafe flags refused"
