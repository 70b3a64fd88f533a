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
# Sanitized tests run several times slower and some follow live streams in real time: half as many at once.
jobs="$(nproc)"
if [ "$preset" = asan ] && [ "$jobs" -gt 1 ]; then jobs=$((jobs / 2)); fi
set +e
ctest --preset "$preset" --parallel "$jobs" --timeout 300
rc=$?
exit $rc
