#!/usr/bin/env bash
# Installs what is missing, builds in parallel and runs the tests through CTest (cmake/README.md).
# Usage: ./test.sh [preset] [step]
#   dev (the default; ci when CI is set): the build ./run.sh makes, and every test but the checks.
#   ci: the same build with warnings as errors, as CI checks it.
#   checks: the checks (clang-format, clang-tidy, the sources a library's two copies share) over the
#     same build; CI runs them too.
#   asan: AddressSanitizer with leak checking and UndefinedBehaviorSanitizer, every test.
#   tsan: ThreadSanitizer, only the units that run threads (the build preset builds only those).
#   step: configure, build or test to run only that step (.ci/run runs the steps of the presets side by
#   side); all of them when left out.
# At the end it lists the units CTest skipped (every test of each skipped) with the reasons, and every
# test and row that skipped in the units that ran, with its unit and reason; the list is also kept in
# <build folder>/Testing/<preset>.skipped.txt. A preset that selects no test at all fails.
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
# The checks read the dev build (ci under CI): the same folder, the same settings.
build_preset="$preset"
if [ "$preset" = checks ]; then
  if [ -n "${CI:-}" ]; then build_preset=ci; else build_preset=dev; fi
fi
case "$build_preset" in
  dev | ci) build_dir=build ;;
  asan | tsan) build_dir="build-$build_preset" ;;
  *) echo "test.sh: unknown preset '$preset' (dev, ci, checks, asan or tsan)" >&2; exit 2 ;;
esac
./scripts/bootstrap.sh
times=""
status=0
jobs="$(nproc)"
if [ "$step" = all ] || [ "$step" = configure ]; then
  begin=$SECONDS
  cmake --preset "$build_preset" >/dev/null
  times="$times, configure $((SECONDS - begin)) s"
fi
if [ "$step" = all ] || [ "$step" = build ]; then
  begin=$SECONDS
  cmake --build --preset "$build_preset" --parallel "$jobs"
  times="$times, build $((SECONDS - begin)) s"
fi

# What the run skipped, from CTest's JUnit report: the units CTest skipped (TestRunner.cpp gives them an
# exit code of their own), each with the reasons it printed ("Skipped: ..."), then the tests and rows
# that skipped in the units that ran, each with its reason, from QtTest's "SKIP   : Class::test(row)
# reason" lines (the test presets keep a passing unit's whole output for this).
skipped_tests() {
  python3 - "$1" "$2" <<'EOF'
import sys, xml.etree.ElementTree as tree

def skip_line(line):
    # "SKIP   : Class::test(row) reason": the row runs to the parenthesis that closes the one after
    # the test's name, so that a row or a reason may hold parentheses of its own.
    body = line[len('SKIP   : '):]
    opening = body.find('(')
    if opening < 0:
        return body.strip(), ''
    depth = 0
    for at in range(opening, len(body)):
        depth += {'(': 1, ')': -1}.get(body[at], 0)
        if depth == 0:
            break
    test = body[:at + 1].split('::')[-1]
    if test.endswith('()'):
        test = test[:-2]
    return test, body[at + 1:].strip()

units, tests = [], []
for case in tree.parse(sys.argv[1]).getroot().iter('testcase'):
    lines = (case.findtext('system-out') or '').splitlines()
    skip = case.find('skipped')
    if skip is not None and skip.get('message', '').startswith('SKIP_RETURN_CODE'):
        reasons = [line[len('Skipped: '):] for line in lines if line.startswith('Skipped: ')]
        units.append('  ' + case.get('name') + ''.join('\n    ' + r for r in reasons or ['(no reason given)']))
        continue
    skipped = [skip_line(line) for line in lines if line.startswith('SKIP   : ')]
    if skipped:
        tests.append('  ' + case.get('name') + ''.join(
            '\n    ' + test + ': ' + (reason or '(no reason given)') for test, reason in skipped))
if units:
    print('Skipped units (%s), every test of each, with the reasons:' % sys.argv[2])
    print('\n'.join(units))
if tests:
    print('Skipped tests and rows (%s) in the units that ran, with the reasons:' % sys.argv[2])
    print('\n'.join(tests))
EOF
}

if [ "$step" = all ] || [ "$step" = test ]; then
  begin=$SECONDS
  # Sanitized tests run several times slower and some follow live streams in real time: half as many at
  # once, but never one at a time: most of a unit's time is spent waiting (about 40 % of it on a core
  # under AddressSanitizer), and on a 2-core machine one at a time leaves a core idle for the whole stage.
  if { [ "$preset" = asan ] || [ "$preset" = tsan ]; } && [ "$jobs" -gt 3 ]; then jobs=$((jobs / 2)); fi
  report="$(pwd)/$build_dir/Testing/$preset.junit.xml"
  # What CTest printed: its own status of each unit it did not pass (Failed, Timeout, Not Run...),
  # which the JUnit report does not tell apart.
  console="$(pwd)/$build_dir/Testing/$preset.console.txt"
  # CTest makes its Testing folder only once it runs, after tee opens the file.
  mkdir -p "$build_dir/Testing"
  rm -f "$report" "$console"
  # The middle of a long output goes, so that its end (a sanitizer's last word) stays in the report.
  ctest --preset "$preset" --parallel "$jobs" --timeout 300 --test-output-truncation middle \
    --output-junit "$report" | tee "$console" || status=$?
  # A unit whose only fault is LeakSanitizer's own tracer crashing at a process's exit (a fault of the
  # checker, not of the unit; the one known cause is kept off in cmake/VistroTests.cmake) runs once
  # more, and the output says so; nothing else is run again (scripts/tracer-crash.py decides, and
  # gives the status the run ends with).
  if [ "$status" -ne 0 ] && [ -f "$report" ]; then
    run_status=$status
    status=0
    python3 scripts/tracer-crash.py "$report" "$run_status" "$console" -- \
      ctest --preset "$preset" --timeout 300 --test-output-truncation middle || status=$?
  fi
  if [ -f "$report" ]; then
    skipped="$(skipped_tests "$report" "$preset")"
    if [ -n "$skipped" ]; then
      printf '%s\n' "$skipped" | tee "$build_dir/Testing/$preset.skipped.txt"
    else
      rm -f "$build_dir/Testing/$preset.skipped.txt"
    fi
  fi
  times="$times, test $((SECONDS - begin)) s"
fi
echo "$preset:${times#,}"
exit "$status"
