#!/usr/bin/env bash
# Shows Pemberly's dialog 20 times on a loaded machine and says how many showed: four busy loops per
# core run meanwhile. The dialog is the product's (build/bin/libPemberly.so and its helper), called by
# the tests' C caller and answered in the helper by the tests' script library, on a private Xvfb
# without any other client (it resets whenever a call's helper leaves), over TCP and over its local
# socket in turn. Each call must show the dialog and bring the scripted choice back. By hand only: a
# test never depends on the machine's load.
#
#   scripts/pemberly-load.sh [build folder, default build] [runs, default 20]
#
# Needs Xvfb (scripts/bootstrap.sh installs it) and a build of the pemberly_dlopen_check target.
set -uo pipefail

build="${1:-build}"
runs="${2:-20}"
check="$build/tests/pemberly/pemberly_dlopen_check"
script="$build/tests/pemberly/libpemberly_script.so"
lib="$build/bin/libPemberly.so"
for file in "$check" "$script" "$lib" "$build/bin/PemberlyDialog"; do
  [ -e "$file" ] || { echo "$0: $file is missing: cmake --build $build --target pemberly_dlopen_check" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "$0: Xvfb is missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
busy_pids=()
cleanup() {
  # only the processes this script started
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -listen tcp 3>"$work/display" >/dev/null 2>"$work/xvfb.log" &
xvfb_pid=$!
number=""
read -r -t 30 number <"$work/display" || true
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "$0: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
mkdir -m 700 "$work/runtime"

loops=$(($(nproc) * 4))
for _ in $(seq "$loops"); do
  sh -c 'while :; do :; done' &
  busy_pids+=($!)
done
echo "Xvfb :$number without other clients; $loops busy loops on $(nproc) cores"

shown=0
for run in $(seq "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then display="127.0.0.1:$number"; else display=":$number"; fi
  started=$(date +%s.%N)
  if env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime" \
    "$check" "$lib" "$script" "$work/script-$run.log" --once >"$work/run.log" 2>&1; then
    shown=$((shown + 1))
    verdict="shown"
  else
    verdict="NOT shown: $(grep -E 'FAIL|Pemberly' "$work/run.log" | tr '\n' ' ')"
  fi
  printf 'run %2d on %-16s %5.1f s  %s\n' "$run" "$display" "$(echo "$(date +%s.%N) - $started" | bc)" "$verdict"
done
echo "$shown of $runs shown"
[ "$shown" -eq "$runs" ]
