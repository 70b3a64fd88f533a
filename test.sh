#!/usr/bin/env bash
# Installs what is missing, builds in parallel and runs the tests through CTest.
# Usage: ./test.sh [preset] [step]   (preset dev, ci, asan or tsan; CI runs ci, asan and tsan)
#   asan: AddressSanitizer with leak checking and UndefinedBehaviorSanitizer, every test.
#   tsan: ThreadSanitizer, only the units that run threads (the build preset builds only those).
#   step: configure, build or test to run only that step (.ci/run runs the steps of the presets side by
#   side); all of them when left out.
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-${VISTRO_PRESET:-}}"
if [ -z "$preset" ]; then
  if [ -n "${CI:-}" ]; then preset=ci; else preset=dev; fi
fi
step="${2:-all}"
case "$step" in
  all | configure | build | test) ;;
  *) echo "test.sh: unknown step '$step' (configure, build or test)" >&2; exit 2 ;;
esac
./scripts/bootstrap.sh
times=""
status=0
jobs="$(nproc)"
if [ "$step" = all ] || [ "$step" = configure ]; then
  begin=$SECONDS
  # .ci/run asks for line tables only (VISTRO_LINE_TABLES_ONLY=ON), unity batches (VISTRO_UNITY=ON) and
  # moc without Qt's and the system's include folders (VISTRO_LEAN_MOC=ON); a plain run keeps full debug
  # information, one object per source and moc as CMake runs it.
  cmake --preset "$preset" -DVISTRO_LINE_TABLES_ONLY="${VISTRO_LINE_TABLES_ONLY:-OFF}" \
    -DVISTRO_UNITY="${VISTRO_UNITY:-OFF}" -DVISTRO_LEAN_MOC="${VISTRO_LEAN_MOC:-OFF}" >/dev/null
  times="$times, configure $((SECONDS - begin)) s"
fi
if [ "$step" = all ] || [ "$step" = build ]; then
  begin=$SECONDS
  cmake --build --preset "$preset" --parallel "$jobs"
  times="$times, build $((SECONDS - begin)) s"
fi
if [ "$step" = all ] || [ "$step" = test ]; then
  begin=$SECONDS
  # Sanitized tests run several times slower and some follow live streams in real time: half as many at once.
  if { [ "$preset" = asan ] || [ "$preset" = tsan ]; } && [ "$jobs" -gt 1 ]; then jobs=$((jobs / 2)); fi
  # .ci/run runs the tidy and format checks itself, beside the other stages (VISTRO_SKIP_LABELS).
  ctest --preset "$preset" --parallel "$jobs" --timeout 300 ${VISTRO_SKIP_LABELS:+--label-exclude "$VISTRO_SKIP_LABELS"} ||
    status=$?
  times="$times, test $((SECONDS - begin)) s"
fi
echo "$preset:${times#,}"
exit "$status"
