#!/usr/bin/env bash
# Runs clang-tidy 14 with the repository's .clang-tidy over the product sources in a build's
# compile_commands.json: tests, benchmarks and generated files stay out. Files run in parallel
# (TIDY_JOBS, default the processor count); prints the findings and fails when there is any.
# Usage: scripts/check-tidy.sh <build dir>
#
# A unity batch is checked as the compiler built it, one run for its sources: clang-tidy reads Qt's
# headers once per batch instead of once per source. What it says about the batch file itself, which
# the build generates (its includes of .cpp files), is not reported; a compile error there still
# fails. Sources outside a batch, and every source of a build without unity batches, are checked on
# their own with their own flags. A command built twice (a library and its testing copy) is checked
# once when both preprocess to the same text (the folders of their generated forms aside). While the
# dead-store check is the only analyzer check enabled, the analyzer runs without inlining: the
# path-sensitive runs that inlining makes long report nothing here. Results are kept in
# <build dir>/tidy-cache per command (per batch in a unity build), keyed by the preprocessed text, the
# flags, .clang-tidy and the tool, so a second run in the same build folder checks only what changed.
set -uo pipefail
cd "$(dirname "$0")/.."
# compile_commands.py beside this script reads the build's commands.
export PYTHONPATH="$(pwd -P)/scripts${PYTHONPATH:+:$PYTHONPATH}"
root="$(pwd -P)"
build="${1:-}"
if [ -z "$build" ] || [ ! -f "$build/compile_commands.json" ]; then
  echo "check-tidy: no compile_commands.json in '$build' (configure with CMAKE_EXPORT_COMPILE_COMMANDS)" >&2
  exit 2
fi
build="$(cd "$build" && pwd -P)"

. scripts/clang-tool.sh
find_clang_tool clang-tidy "${CLANG_TIDY:-}"

exec python3 - "$tool" "$build" "$root" "${TIDY_JOBS:-$(nproc)}" <<'EOF'
import hashlib, json, os, re, shlex, subprocess, sys, tempfile
from concurrent.futures import ThreadPoolExecutor

from compile_commands import arguments, without_output

tool, build, root, jobs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
components = 'camwise|vistro|vexlo|pemberly|uninstaller|platform|include'
wanted = re.compile('^' + re.escape(root) + '/(' + components + ')/')
# Headers count when they are ours; generated forms and moc files live in the build folder.
header_filter = '^' + root + '/(' + components + ')/'
unity_file = re.compile(r'/unity_[0-9]+_(cxx\.cxx|c\.c)$')
unity_include = re.compile(r'^#include "([^"]+)"', re.M)


# One entry per command that compiles any of our sources: the file it compiles, its folder, its
# arguments and our sources in it (a unity batch stands for the sources it includes).
entries = []
for entry in json.load(open(os.path.join(build, 'compile_commands.json'))):
    path = os.path.realpath(os.path.join(entry['directory'], entry['file']))
    sources = [path]
    if unity_file.search(path):
        sources = [os.path.realpath(os.path.join(os.path.dirname(path), source))
                   for source in unity_include.findall(open(path).read())]
    sources = [source for source in sources if wanted.match(source)]
    if sources:
        entries.append((path, entry['directory'], arguments(entry), sources))
if not entries:
    sys.exit('check-tidy: %s/compile_commands.json names none of our sources' % build)

# Flags that only steer the preprocessor are already in the preprocessed text; the others (warnings,
# language, code generation) go into the key.
def key_flags(args, source):
    out, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
        elif a in ('-o', '-c', '-MF', '-MT', '-MQ', '-I', '-isystem', '-include', '-iquote'):
            skip = True
        elif a == source or re.match(r'-(D|U|I|isystem|iquote|MD|MMD)', a):
            pass
        else:
            out.append(a)
    return out


config = open(os.path.join(root, '.clang-tidy'), 'rb').read()
version = subprocess.run([tool, '--version'], capture_output=True).stdout


def analyzer_arguments():
    # clang-tidy runs the analyzer's core checkers whenever any analyzer check is on, but reports only
    # the checks that .clang-tidy enables. While that is the dead-store check alone, which reads each
    # function body on its own, the core checkers' path-sensitive runs are thrown away, and with
    # inlining (the default) they are most of the time on a widget source: they follow every call into
    # Qt's inline code. Without inlining those runs stay short; the findings are the same.
    dumped = subprocess.run([tool, '--dump-config', os.path.join(root, 'check-tidy.cpp'), '--'],
                            capture_output=True, text=True).stdout
    checks = re.search(r'^Checks:\s*(.*)$', dumped, re.M)
    listed = subprocess.run([tool, '--list-checks', '--config={Checks: "-*,clang-analyzer-*"}'],
                            capture_output=True, text=True).stdout.split()
    analyzer = [name for name in listed if name.startswith('clang-analyzer-')]
    if not checks or not analyzer:
        return []
    globs = []
    for glob in checks.group(1).strip('"\'').replace('\\n', ',').split(','):
        glob = glob.strip()
        if glob:
            globs.append((not glob.startswith('-'), re.escape(glob.lstrip('-')).replace('\\*', '.*')))

    def enabled(name):
        result = False
        for positive, pattern in globs:
            if re.fullmatch(pattern, name):
                result = positive
        return result

    if {name for name in analyzer if enabled(name)} <= {'clang-analyzer-deadcode.DeadStores'}:
        return ['--extra-arg=-Xclang', '--extra-arg=-analyzer-config', '--extra-arg=-Xclang', '--extra-arg=ipa=none']
    return []


analyzer_args = analyzer_arguments()


# A library and its testing copy each generate their forms into their own folder; the forms are the
# same, but the line markers name the folder. Outside the header filter nothing is reported from
# there, so the folder's name is left out of the key and such a source is still checked once.
def generated_folders(args):
    folders, take = [], False
    for a in args:
        folder = a if take else a[2:] if a.startswith('-I') else ''
        take = a == '-I'
        if folder.endswith('_autogen/include') and not re.match(header_filter, folder + '/'):
            folders.append(folder.encode() + b'/')
    return folders


def key_of(entry):
    source, directory, args, _ = entry
    text = subprocess.run(without_output(args) + ['-E'], cwd=directory, capture_output=True)
    if text.returncode != 0:
        # A source that does not preprocess is checked every time; tidy says what is wrong with it.
        return None, 0
    text = text.stdout
    size = len(text)
    for folder in generated_folders(args):
        text = text.replace(folder, b'<generated>/')
    digest = hashlib.sha256()
    for part in (version, config, header_filter.encode(), ' '.join(analyzer_args + key_flags(args, source)).encode(),
                 text):
        digest.update(hashlib.sha256(part).digest())
    return digest.hexdigest(), size


with ThreadPoolExecutor(jobs) as pool:
    keys = list(pool.map(key_of, entries))

# One check per distinct preprocessed command and flags. The longest texts start first, so that a
# large batch does not start last and run alone at the end.
checks, seen = [], set()
for entry, (key, size) in zip(entries, keys):
    if key is None or key not in seen:
        seen.add(key)
        checks.append((entry, key, size))
checks.sort(key=lambda check: -check[2])

cache = os.path.join(build, 'tidy-cache')
os.makedirs(cache, exist_ok=True)


def run(check):
    (source, directory, args, _), key, _ = check
    stored = key and os.path.join(cache, key)
    if stored and os.path.exists(stored):
        return open(stored).read()
    with tempfile.TemporaryDirectory() as db:
        # Only this command: clang-tidy would otherwise run every command that names the source.
        json.dump([{'directory': directory, 'file': source, 'arguments': args}],
                  open(os.path.join(db, 'compile_commands.json'), 'w'))
        result = subprocess.run([tool, '-p', db, '--quiet', '--header-filter=' + header_filter] + analyzer_args +
                                [source], cwd=root, capture_output=True, text=True)
    findings = ''
    if result.returncode != 0:
        # A run that fails must name why; one that names nothing (a crash, a wrong tool) fails too.
        lines = [l for l in (result.stdout + result.stderr).splitlines() if re.search(r'(warning|error):', l)]
        said = bool(lines)
        if unity_file.search(source):
            # The batch file only includes our sources; its own findings are about those includes.
            lines = [l for l in lines if not l.startswith(source + ':') or l.endswith('[clang-diagnostic-error]')]
        if not lines and (not said or result.returncode < 0):
            lines = ['%s: error: %s failed without a finding' % (source, tool)]
        findings = '\n'.join(lines)
    if stored:
        with open(stored + '.part', 'w') as f:
            f.write(findings)
        os.replace(stored + '.part', stored)
    return findings


with ThreadPoolExecutor(jobs) as pool:
    results = list(pool.map(run, checks))

# Entries no source stands for any more are dropped, so the cache holds one run's results.
for name in os.listdir(cache):
    if name not in seen:
        os.remove(os.path.join(cache, name))

findings = sorted(set(l for r in results for l in r.splitlines() if l))
files = len(set(source for e in entries for source in e[3]))
if findings:
    print('\n'.join(findings))
    print('check-tidy: %d finding(s) in %d files' % (len(findings), files), file=sys.stderr)
    sys.exit(1)
print('check-tidy: %d files are clean (%d checks for %d commands)' % (files, len(checks), len(entries)))
EOF
