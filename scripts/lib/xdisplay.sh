# SPDX-License-Identifier: MIT
# Sourced by the scripts and tests that run the real station on a display of their own.

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# Starts Xvfb on a free display with its files in folder $1 (screen size $2, default 1280x800).
# Sets XVFB_PID and exports DISPLAY and QT_QPA_PLATFORM=xcb; fails when no display came up.
# The number is drawn at random from a wide range rather than the lowest free one: a display that comes up
# while another goes down must not take the number being given back, or a station started on the new one
# can meet the old one's leftovers.
start_xvfb() {
  local dir=$1 size=${2:-1280x800} attempt number
  for attempt in 1 2 3 4 5 6 7 8; do
    number=$((1000 + RANDOM % 30000))
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
    : >"$dir/display"
    # -noreset: by default the server resets whenever its last client leaves. The polling tools come and
    # go all the time, and on a loaded machine a station that started during such a reset could not reach
    # its display ("could not connect to display", with the server running).
    Xvfb ":$number" -displayfd 5 -screen 0 "${size}x24" -nolisten tcp -noreset 5>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    XVFB_PID=$!
    # Xvfb writes the number once it takes connections, or ends at once when another took it meanwhile.
    wait_for 20 eval "grep -q '[0-9]' '$dir/display' || ! kill -0 $XVFB_PID"
    if grep -q '[0-9]' "$dir/display"; then
      XVFB_LOG="$dir/xvfb.log"
      DISPLAY=":$number"
      export DISPLAY QT_QPA_PLATFORM=xcb
      return 0
    fi
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  done
  echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
  return 1
}

# For a failure's message: whether the display start_xvfb started is still there, and what its server said.
xvfb_report() {
  [ -n "${XVFB_PID:-}" ] || return 0
  if kill -0 "$XVFB_PID" 2>/dev/null; then echo "Xvfb $DISPLAY (pid $XVFB_PID) is running"
  else echo "Xvfb $DISPLAY (pid $XVFB_PID) has ended"; fi
  [ -s "${XVFB_LOG:-}" ] && sed 's/^/  xvfb| /' "$XVFB_LOG"
  return 0
}
