#!/usr/bin/env bash
# Runs one command in a network namespace of its own: only a loopback
# interface, down, so the command can take the network away and give it back
# (`ip link set lo up`) and nothing it sends leaves the machine. Making one
# needs root; without that right it exits 77, which the test's
# SKIP_RETURN_CODE reports as skipped.
#   in_own_network.sh COMMAND [ARG...]
set -uo pipefail

if ! unshare -n true 2>/dev/null; then
  echo "in_own_network.sh: skipped: making a network namespace (unshare -n) needs root" >&2
  exit 77
fi
if ! command -v ip >/dev/null; then
  echo "in_own_network.sh: the ip command (iproute2) is missing; bash scripts/setup.sh installs it" >&2
  exit 1
fi
exec unshare -n "$@"
