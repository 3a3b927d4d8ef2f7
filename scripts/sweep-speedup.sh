#!/usr/bin/env bash
# Times one sweep of many small runs with --jobs 1 and with --jobs equal to the cores, one
# after the other, and prints the speed-up. The processor time of the two is printed too: on
# a machine that others share, the wall-clock ratio is bounded by the cores left free.
# Usage: scripts/sweep-speedup.sh [BOIDS-HEADLESS] [RUNS]
set -euo pipefail
headless="${1:-build/release/src/headless/boids-headless}"
runs="${2:-960}"
cores="$(nproc)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat > "$work/sweep.json" <<JSON
{"boids": 60, "steps": 400, "every": 50, "repetitions": $runs, "seed": 1}
JSON
TIMEFORMAT='%R %U %S'
time_jobs() {  # prints: wall seconds, processor seconds (user + system)
  local times
  times="$({ time "$headless" --sweep "$work/sweep.json" --out "$work/table-$1.csv" \
    --jobs "$1"; } 2>&1)"
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' <<< "$times"
}
read -r wall1 cpu1 <<< "$(time_jobs 1)"
read -r wallN cpuN <<< "$(time_jobs "$cores")"
cmp "$work/table-1.csv" "$work/table-$cores.csv"
awk -v runs="$runs" -v cores="$cores" -v w1="$wall1" -v c1="$cpu1" -v wn="$wallN" -v cn="$cpuN" \
  'BEGIN { printf "runs %d, cores %d: --jobs 1 %.2f s (%.2f s of processor), --jobs %d %.2f s (%.2f s of processor); speed-up %.2fx, target %.1fx; %.1f cores busy on average\n", runs, cores, w1, c1, cores, wn, cn, w1 / wn, 0.8 * cores, cn / wn }'
