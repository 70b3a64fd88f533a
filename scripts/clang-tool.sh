# Sourced by the check scripts: find_clang_tool <name> <override> sets $tool to clang 14's <name>
# (<name>-14, else plain <name>), or to the path in <override> when set; exits 2 when there is none.
find_clang_tool() {
  local name="$1" override="$2" candidate
  tool="$override"
  if [ -z "$tool" ]; then
    for candidate in "$name-14" "$name"; do
      if command -v "$candidate" >/dev/null 2>&1; then
        tool="$candidate"
        break
      fi
    done
  fi
  if [ -z "$tool" ]; then
    echo "$name 14 is not installed (scripts/bootstrap.sh installs it)" >&2
    exit 2
  fi
  if ! "$tool" --version | grep -q 'version 14\.'; then
    echo "$tool is not $name 14: $("$tool" --version)" >&2
    exit 2
  fi
}
