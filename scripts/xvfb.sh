# Sourced by the scripts that need a private X server (bash).
#
#   start_xvfb <size, e.g. 1440x960> <private work folder>
#
# Starts Xvfb on a display that the server picks itself (-displayfd) and reports once it accepts
# clients: no display number is guessed and no other server on the machine is raced. Exports DISPLAY
# and leaves the server's process id in xvfb_pid; the caller stops it. Returns 1 when the server did
# not come up within 30 seconds.
start_xvfb() {
  local size=$1 work=$2 number=""
  local fifo="$work/xvfb-display"
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>"$work/xvfb.log" &
  xvfb_pid=$!
  # The server closes its end after writing the number; one that fails closes it without a word.
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2 || true
    return 1
  fi
  export DISPLAY=":$number"
}
