#!/usr/bin/env bash
# The real program: a sweep run four at a time equals the same sweep spread by GNU parallel
# with --run K, and a series killed halfway keeps every row measured so far, each whole.
set -euo pipefail
headless="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > sweep.json <<'JSON'
{"boids": [15, 30], "steps": 40, "every": 10, "repetitions": 3, "seed": 7,
 "settings": {"TurnRate": [0.02, 0.05], "SensorRange": {"from": 40, "to": 60, "by": 20}}}
JSON
"$headless" --sweep sweep.json --out jobs.csv --jobs 4 2> jobs.err
[ ! -s jobs.err ] || { echo "stderr is not a terminal, yet got: $(cat jobs.err)"; exit 1; }
runs="$("$headless" --sweep sweep.json --count)"
[ "$runs" = 24 ] || { echo "expected 24 runs, got $runs"; exit 1; }
{
  "$headless" --sweep sweep.json --header
  seq 0 $((runs - 1)) | parallel --will-cite -j 3 "$headless" --sweep sweep.json --run {}
} > scheduled.csv
LC_ALL=C sort jobs.csv > jobs.sorted
LC_ALL=C sort scheduled.csv > scheduled.sorted
cmp jobs.sorted scheduled.sorted
[ "$(wc -l < jobs.csv)" -eq $((1 + runs * 5)) ]

# A long series, killed once it has a few rows: the rows so far stay, each one whole.
"$headless" --boids 300 --steps 2000000000 --series series.csv --every 1 > /dev/null &
pid=$!
for _ in $(seq 1 600); do
  [ -f series.csv ] && [ "$(wc -l < series.csv)" -ge 4 ] && break
  sleep 0.1
done
kill -KILL "$pid"
wait "$pid" 2> /dev/null || true
rows="$(wc -l < series.csv)"
[ "$rows" -ge 4 ] || { echo "only $rows lines in the killed series"; exit 1; }
[ "$(tail -c 2 series.csv | od -An -c | tr -d ' ')" = '\r\n' ] || { echo "last row cut"; exit 1; }
if grep -v -c -E '^[0-9]+,300,([^,]*,){9}[^,]*'$'\r''$' series.csv | grep -qv '^1$'; then
  echo "a row of the killed series is not whole"; exit 1
fi
echo "sweep tables equal; killed series kept $rows lines"
