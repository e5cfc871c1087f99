#!/usr/bin/env bash
# Runs a command in a network namespace of its own, with only the loopback
# interface and a resolver at 127.0.0.1 where nothing listens: every name
# lookup fails on the spot and no traffic can leave the machine.
# Needs root (CI and the test command run as root).
set -euo pipefail
resolveur=$(mktemp)
trap 'rm -f "$resolveur"' EXIT
echo "nameserver 127.0.0.1" > "$resolveur"
unshare --net --mount -- sh -c '
  ip link set lo up &&
  mount --bind "$0" /etc/resolv.conf &&
  exec "$@"' "$resolveur" "$@"
