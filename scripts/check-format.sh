#!/usr/bin/env bash
# Checks every tracked C++ file against the repository's .clang-format with clang-format 14 (the version
# bootstrap installs). Prints the files that are not formatted and fails when there is any.
# Usage: scripts/check-format.sh
set -uo pipefail
cd "$(dirname "$0")/.."

tool="${CLANG_FORMAT:-}"
if [ -z "$tool" ]; then
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1; then
      tool="$candidate"
      break
    fi
  done
fi
if [ -z "$tool" ]; then
  echo "check-format: clang-format 14 is not installed (scripts/bootstrap.sh installs it)" >&2
  exit 2
fi
if ! "$tool" --version | grep -q 'version 14\.'; then
  echo "check-format: $tool is not clang-format 14: $("$tool" --version)" >&2
  exit 2
fi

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
