#!/usr/bin/env bash
# Builds the program (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake --preset release -DBOIDS_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release --target boids
bin=build/release/src/shell
# The About window reads about.rtf from the working directory; give it the shipped document
# (data/about.rtf with the version that the configure step filled in) the first time, and keep
# the user's edits after that.
[ -f "$bin/about.rtf" ] || cp build/release/data/about.rtf "$bin/about.rtf"
cd "$bin"
exec ./boids "$@"
