#!/usr/bin/env bash
# Builds everything and runs every test: the release build with the Qt tests and the smoke
# test of the real program under Xvfb, the sanitizer builds (ThreadSanitizer for the tests
# that use the worker pool), the core's and the runner's tests once more with the C library's
# maths functions, the fuzz targets for a bounded time, and a build of the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)
fuzz_seconds=${BOIDS_FUZZ_SECONDS:-60}

echo "== source formatting"
scripts/check-format.sh

echo "== release build and tests"
cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j "$jobs"

echo "== ThreadSanitizer build and the tests that step on the worker pool"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

echo "== core and runner with the C library's sin, cos and atan (BOIDS_SYSTEM_MATH)"
cmake --preset sysmath
cmake --build --preset sysmath -j "$jobs"
ctest --preset sysmath -j "$jobs"

echo "== fuzz targets, ${fuzz_seconds} s each"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
for fuzzer in build/fuzz/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  corpus=$(mktemp -d)
  case "$(basename "$fuzzer")" in
    inifile_fuzz) seeds=tests/data/ini ;;
    rtf_fuzz) seeds=tests/data/rtf ;;
    sweep_fuzz) seeds=tests/data/sweep ;;
    *) seeds="" ;;
  esac
  if [ -n "$seeds" ]; then cp "$seeds"/* "$corpus"/; fi
  echo "-- $(basename "$fuzzer")"
  "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 40
  rm -rf "$corpus"
done

echo "== benchmarks (build only)"
cmake --preset bench
cmake --build --preset bench -j "$jobs"

echo "all tests passed"
