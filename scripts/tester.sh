#!/usr/bin/env bash
# Installs what the tests need, then builds and runs every test:
# the plain build, then AddressSanitizer + UndefinedBehaviorSanitizer,
# then ThreadSanitizer on the code that shares data between threads.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/installer-dependances.sh

construire() {  # folder, extra cmake arguments...
  local dossier=$1; shift
  cmake -S . -B "$dossier" "$@" >/dev/null
  cmake --build "$dossier" -j"$(nproc)"
}

construire build -DTALVORA_TESTS=ON
ctest --test-dir build --output-on-failure -j2

construire build-asan -DTALVORA_SANITIZE=address,undefined
ctest --test-dir build-asan --output-on-failure -j2 -L asan

construire build-tsan -DTALVORA_SANITIZE=thread
ctest --test-dir build-tsan --output-on-failure -j2 -L tsan
