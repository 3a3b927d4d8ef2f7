#!/usr/bin/env bash
# The real program: a sweep run four at a time equals the same sweep spread by GNU parallel
# with --run K, and by the README's GNU parallel recipe of chunks (--run A-B), byte for byte;
# --run steps on one thread unless told; a series killed halfway keeps every row measured so
# far, each whole; a sweep that loses a worker keeps its whole runs and resumes; a sweep ended
# by a signal to its process group says so in one line, and its workers end with it.
# Usage: sweep_cli.sh BOIDS-HEADLESS README.md
set -euo pipefail
headless="$1"
readme="$(realpath "$2")"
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

# The README's GNU parallel recipe, as it stands, on this machine alone: chunks of runs in
# order make the --jobs table itself.
mkdir recipe
cp sweep.json recipe/
mkdir bin
ln -s "$headless" bin/boids-headless
awk '$0 == "<!-- check-parallel -->" { found = 1; next }
     found && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" | sed 's/-S host1,host2,:/-S :/' > recipe/recipe.sh
grep -q -- '--run {}' recipe/recipe.sh || { echo "no GNU parallel recipe in the README"; exit 1; }
(cd recipe && PATH="$work/bin:$PATH" bash -e recipe.sh 2> recipe.err) ||
  { echo "the README's parallel recipe failed: $(cat recipe/recipe.err)"; exit 1; }
cmp jobs.csv recipe/table.csv

# A run started by --run steps on one thread, unless --threads says otherwise.
cat > long.json <<'JSON'
{"boids": 400, "steps": 2000000000, "every": 1000000}
JSON
for threads in "" 3; do
  "$headless" --sweep long.json --run 0 ${threads:+--threads "$threads"} > /dev/null &
  pid=$!
  sleep 0.5
  count="$(awk '$1 == "Threads:" { print $2 }' "/proc/$pid/status")"
  kill -KILL "$pid"
  wait "$pid" 2> /dev/null || true
  [ "$count" = "${threads:-1}" ] || {
    echo "--run ${threads:+--threads $threads }stepped on $count threads"; exit 1; }
done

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
# A sweep whose worker is killed in the middle of a run fails, naming the run, and its table
# keeps only whole runs; --resume then finishes it as one whole sweep would have made it. The
# table is replaced only when the sweep ends, so the test waits for the runs to be under way.
cat > slow.json <<'JSON'
{"boids": 200, "steps": 2000, "every": 500, "repetitions": 10, "seed": 3}
JSON
"$headless" --sweep slow.json --out whole.csv --jobs 4
workers_of() {  # the processes whose parent is $1 (no procps on a bare machine)
  # Each file on its own: a process may end between the listing and the reading (mawk stops
  # at the first file it cannot open, which on a busy machine hid the workers). The name in
  # parentheses may hold blanks, so the fields are counted after its closing parenthesis.
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    line=$(< "$stat") 2> /dev/null || continue
    read -r -a fields <<< "${line##*) }"
    [ "${fields[1]:-}" = "$1" ] && echo "${stat//[^0-9]/}"
  done
  return 0
}
"$headless" --sweep slow.json --out killed.csv --jobs 2 2> killed.err &
pid=$!
for _ in $(seq 1 600); do
  [ -n "$(workers_of "$pid")" ] && break
  sleep 0.01
done
sleep 0.5
worker="$(workers_of "$pid")"
worker="${worker%%$'\n'*}"
[ -n "$worker" ] || { echo "no worker of the sweep found"; exit 1; }
kill -KILL "$worker"
status=0
wait "$pid" 2> /dev/null || status=$?
[ "$status" -eq 1 ] || { echo "a sweep that lost a run ended with $status"; exit 1; }
grep -q -E '^boids-headless: run [0-9]+ failed$' killed.err || {
  echo "no failed run named: $(cat killed.err)"; exit 1; }
[ $(( ($(wc -l < killed.csv) - 1) % 5 )) -eq 0 ] || { echo "a run of the table is cut"; exit 1; }
kept_after_kill=$(( ($(wc -l < killed.csv) - 1) / 5 ))
"$headless" --sweep slow.json --out killed.csv --jobs 3 --resume
cmp whole.csv killed.csv

# Interrupted (Ctrl+C, or SIGTERM), a sweep keeps its whole runs and ends by the signal; the
# table it resumes stays as it was until then.
head -n 11 whole.csv > before.csv  # runs 0 and 1; eight to go, one at a time: about 3 s
for signal in INT TERM; do
  cp before.csv stopped.csv
  "$headless" --sweep slow.json --out stopped.csv --jobs 1 --resume 2> stopped.err &
  pid=$!
  for _ in $(seq 1 600); do
    [ -n "$(workers_of "$pid")" ] && break
    sleep 0.01
  done
  sleep 0.5
  cmp -s before.csv stopped.csv || changed=1
  [ -n "$(workers_of "$pid")" ] || { echo "SIG$signal: the sweep ended too soon"; exit 1; }
  [ -z "${changed:-}" ] || { echo "SIG$signal: the table changed during the sweep"; exit 1; }
  kill -"$signal" "$pid"
  status=0
  wait "$pid" 2> /dev/null || status=$?
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || {
    echo "SIG$signal: the sweep ended with $status: $(cat stopped.err)"; exit 1; }
  [ -z "$(workers_of "$pid")" ] || { echo "SIG$signal: a worker is left"; exit 1; }
  [ $(( ($(wc -l < stopped.csv) - 1) % 5 )) -eq 0 ] || { echo "SIG$signal: a run is cut"; exit 1; }
  cmp stopped.csv <(head -n "$(wc -l < stopped.csv)" whole.csv) \
    || { echo "SIG$signal: the kept runs are not the sweep's first"; exit 1; }
  [ "$(wc -l < stopped.csv)" -ge "$(wc -l < before.csv)" ] || { echo "SIG$signal: runs lost"; exit 1; }
done
"$headless" --sweep slow.json --out stopped.csv --jobs 3 --resume
cmp whole.csv stopped.csv

# SIGTERM to the sweep's whole process group (as a scheduler or timeout sends it) reaches
# the workers too: the sweep still ends by the signal, with one line, and keeps whole runs.
cat > slower.json <<'JSON'
{"boids": 200, "steps": 20000, "every": 5000, "repetitions": 12, "seed": 3}
JSON
set -m  # a process group of its own for the next job
"$headless" --sweep slower.json --out grouped.csv --jobs 3 2> grouped.err &
pid=$!
set +m
for _ in $(seq 1 600); do
  [ -n "$(workers_of "$pid")" ] && break
  sleep 0.01
done
sleep 0.5
kill -TERM -- "-$pid"
status=0
wait "$pid" 2> /dev/null || status=$?
[ "$status" -eq 143 ] || { echo "group SIGTERM: the sweep ended with $status: $(cat grouped.err)"; exit 1; }
[ "$(wc -l < grouped.err)" -eq 1 ] &&
  grep -q -E '^boids-headless: SIGTERM: the sweep stopped; grouped.csv holds [0-9]+ of 12 runs, and --resume runs the others$' grouped.err ||
  { echo "group SIGTERM printed: $(cat grouped.err)"; exit 1; }
[ $(( ($(wc -l < grouped.csv) - 1) % 5 )) -eq 0 ] || { echo "group SIGTERM: a run is cut"; exit 1; }

# A sweep killed outright takes its workers with it: none runs on to find no one to take
# its block (each used to print "pipe: Broken pipe" when its run was over).
"$headless" --sweep slower.json --out orphaned.csv --jobs 3 2> orphaned.err &
pid=$!
for _ in $(seq 1 600); do
  [ "$(workers_of "$pid" | wc -l)" -eq 3 ] && break
  sleep 0.01
done
workers="$(workers_of "$pid")"
[ -n "$workers" ] || { echo "no worker of the sweep to kill outright found"; exit 1; }
kill -KILL "$pid"
wait "$pid" 2> /dev/null || true
for _ in $(seq 1 100); do
  left=""
  for worker in $workers; do
    [ -d "/proc/$worker" ] && [ "$(awk '{ print $3 }' "/proc/$worker/stat" 2> /dev/null)" != Z ] &&
      left="$left $worker"
  done
  [ -z "$left" ] && break
  sleep 0.02
done
[ -z "$left" ] || { echo "workers left running after the sweep was killed:$left"; exit 1; }
sleep 0.2
[ ! -s orphaned.err ] || { echo "a killed sweep's workers printed: $(cat orphaned.err)"; exit 1; }
rm -f .orphaned.csv.tmp  # what SIGKILL leaves; the next write of the table takes it over
[ -z "$(ls -A | grep '^\.')" ] || { echo "temporary files left: $(ls -A | grep '^\.')"; exit 1; }

echo "sweep tables equal, the parallel recipe's too; killed series kept $rows lines; killed sweep kept $kept_after_kill runs and resumed whole; interrupted sweeps kept their runs"
