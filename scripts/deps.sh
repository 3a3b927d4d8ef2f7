#!/usr/bin/env bash
# Installs the Debian packages a task needs, or says how to.
# Usage: scripts/deps.sh run|test|package
set -euo pipefail

build=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-charts-dev qt6-svg-dev libgl-dev libpng-dev
       libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
       nlohmann-json3-dev librsvg2-bin help2man
       libboost-math-dev nettle-dev
       pybind11-dev python3-dev python3-numpy)  # the Python module (BOIDS_PYTHON)
build+=(dpkg-dev)  # dpkg-buildflags: the release build takes Debian's hardening flags
build+=(libqt6opengl6-dev)  # Qt6Charts's CMake files need Qt6OpenGL; qt6-charts-dev lacks it
test=(googletest libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-14-dev
      xvfb xdotool x11-utils imagemagick desktop-file-utils appstream dpkg-dev groff-base parallel
      python3-pytest python3-pandas python3-pil python3-nbconvert python3-ipykernel
      python3-matplotlib)
test+=(file lintian)  # CPack's dpkg-shlibdeps runs file; the package test runs lintian

case "${1:-}" in
  run) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}") ;;
  package) wanted=("${build[@]}" dpkg-dev mmdebstrap file) ;;  # scripts/check-package.sh, check-fresh.sh
  *) echo "usage: $0 run|test|package" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "These Debian packages are missing. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
