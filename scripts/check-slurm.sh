#!/usr/bin/env bash
# Runs the README's Slurm recipe on a one-node cluster on this machine and checks its merged
# table against a --jobs table with cmp; prints the time of both. As root (it installs
# slurm-wlm and munge with apt-get, and gives the cluster a network namespace of its own, in
# which only the loopback device exists). The two blocks of the recipe are taken from the
# README as they stand (the lines after "<!-- check-slurm: sweep.sbatch -->" and
# "<!-- check-slurm: submit -->"), so the README shows what this script runs.
# Usage: scripts/check-slurm.sh [BOIDS-HEADLESS] [RUNS]   (default: the release build, 1000)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
headless="$(realpath "${1:-$root/build/release/src/headless/boids-headless}")"
runs="${2:-1000}"
[ "$(id -u)" -eq 0 ] || { echo "check-slurm: run as root" >&2; exit 2; }
[ -x "$headless" ] || { echo "check-slurm: no program at $headless" >&2; exit 2; }

if [ -z "${CHECK_SLURM_NAMESPACE:-}" ]; then
  if ! command -v slurmctld > /dev/null || ! command -v munged > /dev/null; then
    apt-get install -y slurm-wlm munge > /dev/null ||
      { apt-get update > /dev/null && apt-get install -y slurm-wlm munge > /dev/null; }
  fi
  # Everything below in a network namespace of its own: the daemons cannot be reached from,
  # nor reach, anything but this machine's loopback.
  exec unshare --net env CHECK_SLURM_NAMESPACE=1 "$0" "$headless" "$runs"
fi
ip link set lo up
# An address that is no loopback address, on the loopback device: the daemons look up their
# listening address with AI_ADDRCONFIG, which finds none where only 127.0.0.1 is configured.
ip addr add 192.0.2.1/32 dev lo

work="$(mktemp -d /tmp/check-slurm.XXXXXX)"
daemons=()
stop_daemons() {
  for pid in "${daemons[@]}"; do
    kill -TERM "$pid" 2> /dev/null || true
  done
  for pid in "${daemons[@]}"; do
    wait "$pid" 2> /dev/null || true
  done
  daemons=()
}
finish() {
  stop_daemons
  if [ -n "${CHECK_SLURM_KEEP:-}" ]; then
    echo "check-slurm: kept $work" >&2
  else
    rm -rf "$work"
  fi
}
trap finish EXIT

# The recipe's two blocks, from the README.
recipe_block() {
  awk -v marker="<!-- check-slurm: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$root/README.md"
}
mkdir -p "$work/run"
recipe_block sweep.sbatch > "$work/run/sweep.sbatch"
recipe_block submit > "$work/submit.sh"
[ -s "$work/run/sweep.sbatch" ] && [ -s "$work/submit.sh" ] ||
  { echo "check-slurm: the README's recipe was not found" >&2; exit 1; }

# munge, with a key of its own.
head -c 1024 /dev/urandom > "$work/munge.key"
chmod 0400 "$work/munge.key"
munged --foreground --force --key-file="$work/munge.key" --socket="$work/munge.socket" \
  --pid-file="$work/munged.pid" --seed-file="$work/munged.seed" \
  --log-file="$work/munged.log" &
daemons+=("$!")

# A minimal slurm.conf: one node of this machine's cores, no cgroups, no accounting.
cpus="$(nproc)"
mkdir -p "$work/state" "$work/spool"
cat > "$work/slurm.conf" <<CONF
ClusterName=boidscheck
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=16817
SlurmdPort=16818
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=check Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
for _ in $(seq 1 100); do [ -S "$work/munge.socket" ] && break; sleep 0.1; done
slurmctld -D -i -f "$SLURM_CONF" &
daemons+=("$!")
slurmd -D -N localhost -f "$SLURM_CONF" &
daemons+=("$!")
for _ in $(seq 1 300); do
  [ "$(sinfo -h -o %t 2> /dev/null)" = idle ] && break
  sleep 0.1
done
[ "$(sinfo -h -o %t 2> /dev/null)" = idle ] || {
  echo "check-slurm: the node did not come up; logs in $work" >&2
  tail -n 20 "$work"/*.log >&2
  exit 1
}

# The sweep of the measurement: RUNS runs of 200 boids x 400 steps.
cd "$work/run"
cat > sweep.json <<JSON
{"boids": 200, "steps": 400, "every": 10, "repetitions": $runs, "seed": 1}
JSON
export PATH="$(dirname "$headless"):$PATH"
TIMEFORMAT='%R'
jobs_time="$({ time boids-headless --sweep sweep.json --out jobs.csv --jobs "$cpus"; } 2>&1)"
slurm_time="$({ time bash "$work/submit.sh" > submit.out 2>&1; } 2>&1)" || true
if ! cmp jobs.csv table.csv; then
  echo "check-slurm: the merged table differs from the --jobs table" >&2
  cat submit.out >&2
  exit 1
fi
tasks="$(ls blocks/*.csv | wc -l)"
awk -v runs="$runs" -v cpus="$cpus" -v tasks="$tasks" -v j="$jobs_time" -v s="$slurm_time" \
  'BEGIN { printf "runs %d of 200 boids x 400 steps, %d cores: --jobs %d %.2f s, Slurm array of %d tasks with --run A-B and --merge %.2f s; ratio %.2f, target 1.5; tables equal\n", runs, cpus, cpus, j, tasks, s, s / j }'
