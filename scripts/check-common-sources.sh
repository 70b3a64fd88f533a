#!/usr/bin/env bash
# The sources a library's product copy and its Testing copy share (the <Name>Common object libraries of
# cmake/VistroTargets.cmake) are compiled once, without VISTRO_TEST_CONTROL, for both. That is right only
# while their text cannot change with the macro. This fails on any compile command of those parts whose
# preprocessed text differs with -DVISTRO_TEST_CONTROL from the text as it stands (a unity batch as a
# whole; the moc files bring in the headers they were made from, the form headers the widgets they
# name). Files run in parallel (COMMON_CHECK_JOBS, default the processor count).
# Usage: scripts/check-common-sources.sh <build dir> <Name>Common...
set -uo pipefail
build="${1:-}"
if [ -z "$build" ] || [ ! -f "$build/compile_commands.json" ]; then
  echo "check-common-sources: no compile_commands.json in '$build'" >&2
  exit 2
fi
shift
# compile_commands.py beside this script reads the build's commands.
export PYTHONPATH="$(cd "$(dirname "$0")" && pwd -P)${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - "$build" "${COMMON_CHECK_JOBS:-$(nproc)}" "$@" <<'EOF'
import hashlib, json, os, re, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

from compile_commands import arguments, without_output

build, jobs, parts = sys.argv[1], int(sys.argv[2]), sys.argv[3:]


commands = {part: [] for part in parts}
for entry in json.load(open(os.path.join(build, 'compile_commands.json'))):
    args = arguments(entry)
    output = args[args.index('-o') + 1] if '-o' in args else ''
    match = re.search(r'CMakeFiles/([^/]+)\.dir/', output)
    if match and match.group(1) in commands:
        commands[match.group(1)].append((entry['directory'], entry['file'], without_output(args)))
empty = [part for part, found in commands.items() if not found]
if empty:
    sys.exit('check-common-sources: no compile command builds ' + ', '.join(empty))


def preprocess(directory, args):
    result = subprocess.run(args + ['-E'], cwd=directory, capture_output=True)
    if result.returncode != 0:
        return None, result.stderr.decode(errors='replace')
    return result.stdout, None


# With -dU the preprocessor writes a macro's definition where the text first expands or tests it, and
# nothing for a macro the text never reads. A command whose text never reads VISTRO_TEST_CONTROL reads
# the same without it, so one pass settles most commands; the others are preprocessed both ways.
reads_macro = re.compile(rb'^#(define|undef) VISTRO_TEST_CONTROL\b', re.M)


def check(command):
    directory, source, args = command
    text, error = preprocess(directory, args + ['-DVISTRO_TEST_CONTROL', '-dU'])
    if error is None and not reads_macro.search(text):
        return None
    texts = []
    for extra in ([], ['-DVISTRO_TEST_CONTROL']):
        text, error = preprocess(directory, args + extra)
        if error is not None:
            return '%s: does not preprocess:\n%s' % (source, error)
        texts.append(text)
    if texts[0] == texts[1]:
        return None
    # Name the file where the two texts part: the last line marker before the first differing line.
    where = source
    for a, b in zip(texts[0].splitlines(), texts[1].splitlines()):
        if a != b:
            break
        marker = re.match(rb'# \d+ "([^"]+)"', a)
        if marker:
            where = marker.group(1).decode(errors='replace')
    return '%s: reads differently with VISTRO_TEST_CONTROL (first in %s)' % (source, where)


todo = [c for found in commands.values() for c in found]
with ThreadPoolExecutor(jobs) as pool:
    problems = [p for p in pool.map(check, todo) if p]
if problems:
    print('\n'.join(problems))
    print('check-common-sources: %d of %d commands must not be shared; the configure scan in '
          'cmake/VistroTargets.cmake missed what they include' % (len(problems), len(todo)), file=sys.stderr)
    sys.exit(1)
print('check-common-sources: %d commands of %d common parts read the same with and without VISTRO_TEST_CONTROL'
      % (len(todo), len(parts)))
EOF
