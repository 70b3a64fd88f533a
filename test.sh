#!/usr/bin/env bash
# Installs what is missing, builds everything in parallel and runs every test through CTest.
# Usage: ./test.sh [preset]   (dev, ci or asan; CI uses ci)
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-${VISTRO_PRESET:-}}"
if [ -z "$preset" ]; then
  if [ -n "${CI:-}" ]; then preset=ci; else preset=dev; fi
fi
./scripts/bootstrap.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel "$(nproc)"
set +e
ctest --preset "$preset" --parallel "$(nproc)" --timeout 300
rc=$?
exit $rc
