#!/usr/bin/env bash
# Runs the README's test command, ./scripts/test.sh, on a fresh Debian 12 machine: mmdebstrap
# makes a clean Debian 12 root from Debian's package servers (the minimal base system and git,
# nothing else), the committed HEAD of this checkout is cloned into it, and the command runs
# there as root with no display, installing what it needs itself. Exits with the command's
# status; a root that cannot be made exits 1 before any test ran.
# It keeps to BOIDS_FRESH_CPUS of the cores this process may use (default 6; the builds and
# ctest take their -j from nproc, which counts those), and passes BOIDS_FUZZ_SECONDS on.
# Needs root, Debian's package servers, several GB under TMPDIR and a while (the downloads and
# the whole test command); the test command does not run it.
# Usage: scripts/check-fresh.sh
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "check-fresh: run it as root (mmdebstrap's root mode)" >&2; exit 1; }
scripts/deps.sh package

cpus=${BOIDS_FRESH_CPUS:-6}
[[ "$cpus" =~ ^[1-9][0-9]*$ ]] || { echo "check-fresh: BOIDS_FRESH_CPUS must be a positive number, not '$cpus'" >&2; exit 2; }
# The first $cpus of the cores this process may run on (Cpus_allowed_list: "0-3,8,10-11").
allowed=()
IFS=, read -ra ranges <<<"$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)"
for range in "${ranges[@]}"; do
  for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do allowed+=("$cpu"); done
done
[ "$cpus" -le "${#allowed[@]}" ] || cpus=${#allowed[@]}
cpu_list=$(IFS=,; echo "${allowed[*]:0:$cpus}")

commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "check-fresh: uncommitted changes are left out; testing the commit $commit" >&2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git bundle create "$work/boids.bundle" HEAD 2>/dev/null
fuzz_seconds=${BOIDS_FUZZ_SECONDS:-60}
[[ "$fuzz_seconds" =~ ^[0-9]+$ ]] || { echo "check-fresh: BOIDS_FUZZ_SECONDS must be a number" >&2; exit 2; }

cat >"$work/inside.sh" <<INSIDE
#!/usr/bin/env bash
# Runs as root inside the clean root, with a clean environment.
set -euo pipefail
git -c advice.detachedHead=false clone --quiet /root/boids.bundle /root/boids
cd /root/boids
git checkout --quiet --detach $commit
echo "check-fresh: \$(git log --oneline -1) on \$(nproc) cores, as \$(id -un), DISPLAY '\${DISPLAY:-}'"
# The root shares the host's network namespace and so its abstract sockets, where X servers
# listen: the tests' Xvfb and a server of the host could take each other's clients. So the
# packages come first (the test command's own first step, which needs Debian's servers), and
# the test command runs in a network namespace of its own, where that step finds nothing to do.
# A machine's loopback is up, a new namespace's is not (the notebook's kernel talks to it
# over 127.0.0.1), so the root gets iproute2 for that one command, which is the check's, not
# the project's.
./scripts/deps.sh test
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq iproute2 >/dev/null
exec unshare --net sh -c 'ip link set lo up && exec ./scripts/test.sh'
INSIDE

echo "== a clean Debian 12 root (minbase and git); the test command of $commit on cores $cpu_list"
start=$(date +%s)
# The hook's own status is always 0, so that mmdebstrap finishes and removes the root; the
# test command's status goes to a file.
mmdebstrap --mode=root --variant=minbase --include=git bookworm /dev/null \
  --customize-hook="copy-in $work/inside.sh $work/boids.bundle /root" \
  --customize-hook="taskset -c $cpu_list chroot \"\$1\" env -i HOME=/root \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      BOIDS_FUZZ_SECONDS=$fuzz_seconds bash /root/inside.sh; echo \$? >$work/status" \
  || { echo "check-fresh: mmdebstrap failed" >&2; exit 1; }
elapsed=$(($(date +%s) - start))
[ -s "$work/status" ] || { echo "check-fresh: the test command did not run" >&2; exit 1; }
status=$(cat "$work/status")
echo "check-fresh: ./scripts/test.sh exited $status after $((elapsed / 60)) min $((elapsed % 60)) s (root included)"
exit "$status"
