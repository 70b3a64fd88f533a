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
start=$SECONDS
# .ci/run asks for line tables only (VISTRO_LINE_TABLES_ONLY=ON) and unity batches (VISTRO_UNITY=ON);
# a plain run keeps full debug information and one object per source.
cmake --preset "$preset" -DVISTRO_LINE_TABLES_ONLY="${VISTRO_LINE_TABLES_ONLY:-OFF}" \
  -DVISTRO_UNITY="${VISTRO_UNITY:-OFF}" >/dev/null
configured=$SECONDS
jobs="$(nproc)"
cmake --build --preset "$preset" --parallel "$jobs"
built=$SECONDS
# Sanitized tests run several times slower and some follow live streams in real time: half as many at once.
if { [ "$preset" = asan ] || [ "$preset" = tsan ]; } && [ "$jobs" -gt 1 ]; then jobs=$((jobs / 2)); fi
status=0
# .ci/run runs the tidy and format checks itself, beside the sanitizer stages (VISTRO_SKIP_LABELS).
ctest --preset "$preset" --parallel "$jobs" --timeout 300 ${VISTRO_SKIP_LABELS:+--label-exclude "$VISTRO_SKIP_LABELS"} ||
  status=$?
times="$preset: configure $((configured - start)) s, build $((built - configured)) s, test $((SECONDS - built)) s"
echo "$times"
# .ci/run collects every stage's line for its summary.
if [ -n "${VISTRO_STAGE_TIMES:-}" ]; then echo "$times" >>"$VISTRO_STAGE_TIMES"; fi
exit "$status"
