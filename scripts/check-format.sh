#!/usr/bin/env bash
# Checks every tracked C++ file against the repository's .clang-format with clang-format 14 (the version
# bootstrap installs). Prints the files that are not formatted and fails when there is any.
# Usage: scripts/check-format.sh
set -uo pipefail
cd "$(dirname "$0")/.."

. scripts/clang-tool.sh
find_clang_tool clang-format "${CLANG_FORMAT:-}"

# Starting clang-format costs far more than formatting a file (it loads the clang and LLVM libraries,
# ~0.4 CPU-s), so each worker checks a share of the files in one process. A share that fails is checked
# again file by file, which names the files exactly as a check of each file alone would.
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc')
if [ "${#files[@]}" -eq 0 ]; then
  echo "check-format: no tracked C++ file"
  exit 0
fi
jobs="$(nproc)"
share=$(((${#files[@]} + jobs - 1) / jobs))
export tool
unformatted="$(printf '%s\0' "${files[@]}" |
  xargs -0 -r -n "$share" -P "$jobs" sh -c \
    '"$tool" --dry-run -Werror --style=file "$@" >/dev/null 2>&1 && exit 0
     for f; do "$tool" --dry-run -Werror --style=file "$f" >/dev/null 2>&1 || echo "$f"; done' sh)"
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
