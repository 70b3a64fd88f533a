#!/usr/bin/env bash
# Starts a program on a private X server and saves what the screen shows as a PNG, for looking at
# windows by eye.
#
#   scripts/screenshots.sh [-s WxH] [-d seconds] out.png program [arguments...]
#
# -s  screen size (default 1440x960); -d  seconds to wait before the capture (default 3).
# The program runs with the xcb platform on the private display and is ended after the capture;
# its exit code does not matter. Needs Xvfb and ffmpeg (x11grab), both in scripts/bootstrap.sh.
set -euo pipefail

size=1440x960
delay=3
while getopts "s:d:" opt; do
  case "$opt" in
    s) size="$OPTARG" ;;
    d) delay="$OPTARG" ;;
    *) echo "usage: $0 [-s WxH] [-d seconds] out.png program [arguments...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 2 ]; then
  echo "usage: $0 [-s WxH] [-d seconds] out.png program [arguments...]" >&2
  exit 2
fi
if ! [[ "$size" =~ ^[0-9]+x[0-9]+$ ]] || ! [[ "$delay" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
  echo "$0: size must be WxH and delay a number of seconds" >&2
  exit 2
fi
out="$1"
shift

for tool in Xvfb ffmpeg; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }
done

# A free display number: the first without a lock file.
display=99
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
  display=$((display + 1))
done

xvfb_pid=""
program_pid=""
cleanup() {
  # only the two processes this script started
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

Xvfb ":${display}" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display}" ] && break
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X${display}" ] || { echo "$0: Xvfb did not start on :${display}" >&2; exit 1; }

DISPLAY=":${display}" QT_QPA_PLATFORM=xcb "$@" &
program_pid=$!
sleep "$delay"
if ! kill -0 "$program_pid" 2>/dev/null; then
  echo "$0: the program ended before the capture" >&2
  program_pid=""
  exit 1
fi

mkdir -p "$(dirname "$out")"
ffmpeg -loglevel error -y -f x11grab -video_size "$size" -i ":${display}" -frames:v 1 "$out"
echo "$out"
