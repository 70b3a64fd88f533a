#!/usr/bin/env bash
# Runs clang-tidy 14 with the repository's .clang-tidy over the product sources in a build's
# compile_commands.json: tests, benchmarks and generated files stay out. Files run in parallel
# (TIDY_JOBS, default the processor count); prints the findings and fails when there is any.
# Usage: scripts/check-tidy.sh <build dir>
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd -P)"
build="${1:-}"
if [ -z "$build" ] || [ ! -f "$build/compile_commands.json" ]; then
  echo "check-tidy: no compile_commands.json in '$build' (configure with CMAKE_EXPORT_COMPILE_COMMANDS)" >&2
  exit 2
fi
build="$(cd "$build" && pwd -P)"

. scripts/clang-tool.sh
find_clang_tool clang-tidy "${CLANG_TIDY:-}"

# The same source may be compiled twice (a library and its testing copy): it is checked once.
components='camwise|vistro|vexlo|pemberly|uninstaller|platform|include'
mapfile -d '' files < <(python3 - "$build/compile_commands.json" "$root" "$components" <<'EOF'
import json, os, re, sys
db, root, components = sys.argv[1], sys.argv[2], sys.argv[3]
wanted = re.compile(r'^' + re.escape(root) + r'/(' + components + r')/')
seen = set()
for entry in json.load(open(db)):
    path = os.path.realpath(os.path.join(entry['directory'], entry['file']))
    if wanted.match(path) and path not in seen:
        seen.add(path)
        sys.stdout.write(path + '\0')
EOF
)
if [ "${#files[@]}" -eq 0 ]; then
  echo "check-tidy: $build/compile_commands.json names none of our sources" >&2
  exit 2
fi

# Headers count when they are ours; generated forms and moc files live in the build folder.
export tool build
export filter="^$root/($components)/"
findings="$(printf '%s\0' "${files[@]}" |
  xargs -0 -r -n 4 -P "${TIDY_JOBS:-$(nproc)}" sh -c \
    'for f; do
       out="$("$tool" -p "$build" --quiet --header-filter="$filter" "$f" 2>&1)" && continue
       # A run that fails must name why; one that names nothing (a crash, a wrong tool) fails too.
       printf "%s\n" "$out" | grep -E "(warning|error):" || echo "$f: error: $tool failed without a finding"
     done' sh | sort -u)"

if [ -n "$findings" ]; then
  echo "$findings"
  echo "check-tidy: $(printf '%s\n' "$findings" | wc -l) finding(s) in ${#files[@]} files" >&2
  exit 1
fi
echo "check-tidy: ${#files[@]} files are clean"
