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

# shellcheck source=xvfb.sh
. "$(dirname "$0")/xvfb.sh"

xvfb_pid=""
program_pid=""
work="$(mktemp -d)"
cleanup() {
  # only the two processes this script started
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display itself and exports DISPLAY once it accepts clients.
start_xvfb "$size" "$work" || exit 1

QT_QPA_PLATFORM=xcb "$@" &
program_pid=$!
sleep "$delay"
if ! kill -0 "$program_pid" 2>/dev/null; then
  echo "$0: the program ended before the capture" >&2
  program_pid=""
  exit 1
fi

mkdir -p "$(dirname "$out")"
ffmpeg -loglevel error -y -f x11grab -video_size "$size" -i "$DISPLAY" -frames:v 1 "$out"
echo "$out"
