#!/usr/bin/env bash
# Checks every tracked C++ file against the repository's .clang-format with clang-format 14 (the version
# bootstrap installs). Prints the files that are not formatted and fails when there is any.
# Usage: scripts/check-format.sh
set -uo pipefail
cd "$(dirname "$0")/.."

. scripts/clang-tool.sh
find_clang_tool clang-format "${CLANG_FORMAT:-}"

# Files are checked in parallel; each worker prints the files it finds unformatted.
export tool
unformatted="$(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc' |
  xargs -0 -r -n 16 -P "$(nproc)" sh -c \
    'for f; do "$tool" --dry-run -Werror --style=file "$f" >/dev/null 2>&1 || echo "$f"; done' sh)"
bad=0
if [ -n "$unformatted" ]; then
  echo "$unformatted"
  bad=$(printf '%s\n' "$unformatted" | wc -l)
fi

if [ "$bad" -gt 0 ]; then
  echo "check-format: $bad file(s) not formatted; run clang-format -i on them" >&2
  exit 1
fi
echo "check-format: every tracked C++ file is formatted"
