#!/usr/bin/env bash
# scripts/phase-diagram.py on the cells of a tiny sweep made by the runner itself (--sweep,
# --summarize, --aggregate): it writes a PNG, and refuses cells it cannot draw with exit 2,
# leaving the old picture and no temporary file behind.
set -euo pipefail
program="$1"
script="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "phase diagram: $*"; exit 1; }
cd "$work"
cat > sweep.json <<'JSON'
{"boids": 12, "steps": 6, "every": 2, "repetitions": 2, "seed": 3,
 "settings": {"SensorRange": [20, 40, 60], "TurnRate": [0.02, 0.1]}}
JSON
"$program" --sweep sweep.json --out table.csv --jobs 2
"$program" --summarize table.csv --from 2 --out runs.csv
"$program" --aggregate runs.csv --out cells.csv
/usr/bin/python3 "$script" cells.csv diagram.png
[ "$(head -c 8 diagram.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
  || fail "diagram.png is no PNG"
[ "$(stat -c %s diagram.png)" -gt 10000 ] || fail "diagram.png is too small to hold four maps"

# One swept setting only: nothing to draw across and up.
cp diagram.png before.png
grep -v ',0.1,' cells.csv > one.csv
status=0
/usr/bin/python3 "$script" one.csv diagram.png 2> err.txt || status=$?
[ "$status" -eq 2 ] || fail "one swept setting: exit $status, not 2"
grep -q 'name two swept settings' err.txt || fail "one swept setting: $(cat err.txt)"
cmp -s diagram.png before.png || fail "a refused drawing changed the old picture"
[ -z "$(ls -A | grep '\.tmp$' || true)" ] || fail "a temporary file was left behind"
# A field that is not a number: one line and exit 2, not a traceback.
awk -F, -v OFS=, 'NR == 2 { $5 = "garbage" } { print }' cells.csv > garbage.csv
status=0
/usr/bin/python3 "$script" garbage.csv diagram.png 2> err.txt || status=$?
[ "$status" -eq 2 ] || fail "a field that is no number: exit $status, not 2"
[ "$(wc -l < err.txt)" -eq 1 ] && grep -q "'garbage' is not a number" err.txt \
  || fail "a field that is no number: $(cat err.txt)"
cmp -s diagram.png before.png || fail "a refused drawing changed the old picture"
echo "phase diagram: a PNG from the runner's cells; bad cells refused"
