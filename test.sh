#!/usr/bin/env bash
# Installs what is missing, builds in parallel and runs the tests through CTest.
# Usage: ./test.sh [preset]   (dev, ci, asan or tsan; CI runs ci, asan and tsan)
#   asan: AddressSanitizer with leak checking and UndefinedBehaviorSanitizer, every test.
#   tsan: ThreadSanitizer, only the units that run threads (the build preset builds only those).
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-${VISTRO_PRESET:-}}"
if [ -z "$preset" ]; then
  if [ -n "${CI:-}" ]; then preset=ci; else preset=dev; fi
fi
./scripts/bootstrap.sh
cmake --preset "$preset" >/dev/null
jobs="$(nproc)"
cmake --build --preset "$preset" --parallel "$jobs"
# Sanitized tests run several times slower and some follow live streams in real time: half as many at once.
if { [ "$preset" = asan ] || [ "$preset" = tsan ]; } && [ "$jobs" -gt 1 ]; then jobs=$((jobs / 2)); fi
ctest --preset "$preset" --parallel "$jobs" --timeout 300
