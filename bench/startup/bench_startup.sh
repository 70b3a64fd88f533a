#!/usr/bin/env bash
# Start-up benchmark under Xvfb. Only like is compared with like:
#  - first shown main window with no camera: Vistro (auto-login, an empty device file) against
#    qv4l2's and webcamoid's first shown main window on the same display, where neither finds a
#    camera (qv4l2 opens its empty main window; webcamoid starts with its screen-capture source
#    switched off in its private settings, so it shows its main window with no source playing
#    instead of capturing the X screen);
#  - peak memory with no camera open, two seconds after that window, on all three sides;
#  - Vistro's first live frame in tile 1 (default simulated world) against its own floor: the first
#    frame minus Keelson's fixed waits on the GUI thread. No peer shows a frame here, so none is
#    compared with it. Vistro's peak with four live tiles is reported as a figure of its own.
# Prints medians; each ratio is Vistro / peer. A peer that is not installed is skipped with a line
# saying so; the peers come with `scripts/bootstrap.sh bench`, which this script runs.
#
#   bench/startup/bench_startup.sh [build folder, default build] [runs, default 5]
#
# Needs a build with tests and benchmarks (the dev preset).
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
bin="$build/bin"
agentdir="$build/tests/e2e/agentplugins"
shim="$build/bench/libbench_sleepshim.so"

# The display, its window search and the peers.
"$root/scripts/bootstrap.sh" bench

cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target Vistro Camwise QorSSO VistroE2eAgent bench_sleepshim \
  VistroTranslations VistroExternalResources >/dev/null
for f in "$bin/Vistro" "$bin/libCamwise.so" "$agentdir/generic/libVistroE2eAgent.so" "$shim"; do
  [ -e "$f" ] || { echo "bench_startup: $f is missing" >&2; exit 1; }
done

# shellcheck source=../../scripts/xvfb.sh
. "$root/scripts/xvfb.sh"
work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
  # only the processes this script started
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb 1440x960 "$work"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config"
mkdir -p "$work/config/Webcamoid"
# Webcamoid picks its screen-capture source when it finds no camera and starts showing the X screen;
# pointing that source's implementation at none leaves it with nothing open, as the other two are.
cat >"$work/config/Webcamoid/Webcamoid.conf" <<'EOF'
[PluginsLinks]
links\1\from=VideoSource/DesktopCapture/Impl/*
links\1\to=VideoSource/DesktopCapture/Impl/None
links\size=1
EOF
chmod 700 "$work"

now_ms() { date +%s%3N; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print 0; else if (NR % 2) print a[(NR+1)/2]; else print int((a[NR/2]+a[NR/2+1])/2)}'; }
peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

# Waits until the process has a mapped window; prints ms since t0 (or -1 after 60 s).
first_window() {
  local pid=$1 t0=$2
  local deadline=$((t0 + 60000))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
      echo $(($(now_ms) - t0)); return
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  echo -1
}

# --- Vistro with the agent, spoken to through a co-process -------------------------------------
next_id=1
start_vistro() {
  local t0
  t0=$(now_ms)
  coproc VISTRO { cd "$bin" && BENCH_T0=$t0 QT_PLUGIN_PATH="$agentdir" QT_QPA_GENERIC_PLUGINS=vistroe2eagent \
      LD_PRELOAD="$shim" exec ./Vistro 2>>"$work/vistro.stderr"; }
  app_pid=$VISTRO_PID
  vistro_t0=$t0
  answer_of 0 >/dev/null
}
# Prints the agent's answer to id (empty after 60 s).
answer_of() {
  local id=$1 line
  while IFS= read -r -t 60 line <&"${VISTRO[0]}"; do
    case "$line" in "E2E $id "*) echo "${line#"E2E $id "}"; return ;; esac
  done
  echo ""
}
# Sends one command; its answer is left in $answer (not echoed, so the id counter stays in this shell).
ask() {
  local id=$next_id
  next_id=$((next_id + 1))
  echo "$id $*" >&"${VISTRO[1]}"
  answer=$(answer_of "$id")
}
ask_until() {
  local want=$1; shift
  for _ in $(seq 300); do
    ask "$@"
    case "$answer" in *"$want"*) return ;; esac
    sleep 0.1
  done
}
stop_vistro() {
  ask quit || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

echo "Preparing a user with auto-login..."
start_vistro
ask_until "1" signin-page
ask register benchuser 'Quartz#Lantern42' >/dev/null
ask_until CommonToolsMainPage windows
stop_vistro
start_vistro
ask_until "0" signin-page
ask login benchuser 'Quartz#Lantern42' auto >/dev/null
ask_until CommonToolsMainPage windows
stop_vistro

echo "Vistro: ${runs} starts to the main window and the first live frame..."
v_shown=(); v_frame=(); v_slept=()
for _ in $(seq "$runs"); do
  start_vistro
  shown=$(first_window "$app_pid" "$vistro_t0")
  ask firstframe Vistro N200
  frame=$answer
  v_shown+=("$shown")
  v_frame+=("$(sed -n 's/.*frame=\([0-9-]*\).*/\1/p' <<<"$frame")")
  v_slept+=("$(sed -n 's/.*slept=\([0-9-]*\).*/\1/p' <<<"$frame")")
  stop_vistro
done

echo "Vistro: ${runs} starts with no camera attached, to the main window and peak memory..."
echo '{"devices": []}' >"$work/none.json"
export VISTRO_DEVICES="$work/none.json"
n_shown=(); n_peak=()
for _ in $(seq "$runs"); do
  start_vistro
  n_shown+=("$(first_window "$app_pid" "$vistro_t0")")
  sleep 2
  n_peak+=("$(peak_kb "$app_pid")")
  stop_vistro
done
unset VISTRO_DEVICES

echo "Vistro: peak memory with four live tiles..."
# Four cameras, each on a parent of its own.
{
  echo '{"devices": ['
  for w in 1 2 3 4; do
    [ "$w" -gt 1 ] && echo ','
    echo "{\"kind\": \"camera\", \"vid\": 11802, \"pid\": 19457, \"serial\": \"80000000_A1_$w\", \"name\": \"Bench Cam $w\","
    echo " \"path\": \"/dev/sim/cam$w\", \"parent\": \"hub-$w\","
    echo " \"formats\": [{\"type\": \"MJPEG\", \"width\": 1280, \"height\": 720, \"fps\": [30]}]}"
  done
  echo ']}'
} >"$work/four.json"
export VISTRO_DEVICES="$work/four.json"
start_vistro
ask_until CommonToolsMainPage windows
# A source button shows its window alone; the camera list then fills that window.
for w in 1 2 3 4; do
  ask source "$w" >/dev/null
  ask camera "Bench Cam $w" >/dev/null
  for _ in $(seq 100); do
    ask grab 1
    colours=$(sed -n 's/.*colours=\([0-9]*\).*/\1/p' <<<"$answer")
    [ "${colours:-0}" -gt 20 ] && break
    sleep 0.1
  done
done
ask split allBtn >/dev/null
sleep 3
live=0
for w in 1 2 3 4; do
  ask grab "$w"
  colours=$(sed -n 's/.*colours=\([0-9]*\).*/\1/p' <<<"$answer")
  # An empty tile is a flat background; a quarter-size picture still has a dozen colours.
  [ "${colours:-0}" -gt 10 ] && live=$((live + 1))
done
v_peak=$(peak_kb "$app_pid")
stop_vistro
unset VISTRO_DEVICES
if [ "$live" -ne 4 ]; then
  echo "bench_startup: only $live of 4 tiles showed a picture; Vistro's errors:" >&2
  tail -5 "$work/vistro.stderr" >&2
fi

# --- the peers ------------------------------------------------------------------------------------
# Started as a user starts them, to their first shown window; with no camera they open no device.
peer() {
  local name=$1; shift
  local times=() peaks=() t0 shown
  if ! command -v "$name" >/dev/null 2>&1; then
    refusals+=("$name is not installed (scripts/bootstrap.sh bench installs it)")
    eval "${name}_shown=none ${name}_peak=none"
    return
  fi
  for _ in $(seq "$runs"); do
    t0=$(now_ms)
    "$@" >/dev/null 2>&1 &
    app_pid=$!
    shown=$(first_window "$app_pid" "$t0")
    [ "$shown" -ge 0 ] || refusals+=("$name showed no window within 60 s")
    sleep 2
    # No camera open on any side: a peer holding a video device did other work than Vistro.
    if ls -l "/proc/$app_pid/fd" 2>/dev/null | grep -q '/dev/video'; then
      refusals+=("$name has a video device open")
    fi
    peaks+=("$(peak_kb "$app_pid")")
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    times+=("$shown")
  done
  eval "${name}_shown=$(printf '%s\n' "${times[@]}" | median)"
  eval "${name}_peak=$(printf '%s\n' "${peaks[@]}" | median)"
}
refusals=()
for t in "${n_shown[@]}"; do
  [ "$t" -ge 0 ] || refusals+=("Vistro showed no main window within 60 s")
done
echo "qv4l2 and webcamoid: ${runs} starts each..."
peer qv4l2 qv4l2
peer webcamoid env QT_QUICK_BACKEND=software webcamoid

shown_ms=$(printf '%s\n' "${n_shown[@]}" | median)
none_peak=$(printf '%s\n' "${n_peak[@]}" | median)
frame_ms=$(printf '%s\n' "${v_frame[@]}" | median)
slept_ms=$(printf '%s\n' "${v_slept[@]}" | median)
floor_ms=$((frame_ms - slept_ms))
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else print "n/a" }'; }

echo
echo "Start-up under Xvfb, median of ${runs} runs (ms since the process started):"
printf '  %-46s %8s\n' "Vistro, first shown main window (no camera)" "$shown_ms"
printf '  %-46s %8s\n' "qv4l2, first shown window" "$qv4l2_shown"
printf '  %-46s %8s\n' "webcamoid, first shown window" "$webcamoid_shown"
printf '  %-46s %8s\n' "Vistro, first live frame in tile 1" "$frame_ms"
printf '  %-46s %8s\n' "  fixed waits on the GUI thread" "$slept_ms"
printf '  %-46s %8s\n' "  floor (first frame - fixed waits)" "$floor_ms"
echo "Peak memory (VmHWM, kB), no camera open:"
printf '  %-46s %8s\n' "Vistro" "$none_peak"
printf '  %-46s %8s\n' "qv4l2" "$qv4l2_peak"
printf '  %-46s %8s\n' "webcamoid" "$webcamoid_peak"
printf '  %-46s %8s\n' "Vistro with ${live} live tiles (no peer)" "$v_peak"
if [ ${#refusals[@]} -gt 0 ]; then
  printf 'REFUSED: %s\n' "${refusals[@]}" >&2
  echo "refused: the sides did not do the same work (see above); no ratio"
  exit 1
fi
echo "Ratios (Vistro / peer; first frame / its floor):"
echo "  main window: $(ratio "$shown_ms" "$qv4l2_shown") x qv4l2, $(ratio "$shown_ms" "$webcamoid_shown") x webcamoid"
echo "  peak memory, no camera: $(ratio "$none_peak" "$qv4l2_peak") x qv4l2, $(ratio "$none_peak" "$webcamoid_peak") x webcamoid"
echo "  first frame / floor: $(ratio "$frame_ms" "$floor_ms")"
