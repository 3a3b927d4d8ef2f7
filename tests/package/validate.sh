#!/usr/bin/env bash
# Runs a validator (desktop-file-validate, appstreamcli validate) and fails on its errors and
# warnings alike; hints and infos are printed and pass.
set -uo pipefail
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || { echo "validate: exit status $status" >&2; exit 1; }
if grep -Eq '^[EW]: |(^|: )(error|warning):' <<<"$output"; then
  echo "validate: errors or warnings above" >&2
  exit 1
fi
