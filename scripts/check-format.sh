#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "clang-format: the files above need formatting (clang-format -i FILE)" >&2
  exit 1
fi
echo "clang-format: ${#sources[@]} files formatted"
