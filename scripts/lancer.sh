#!/usr/bin/env bash
# Builds the client and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/installer-dependances.sh construction
cmake -S . -B build -DTALVORA_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target talvora
exec build/talvora
