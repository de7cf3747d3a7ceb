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
start_xvfb() {
  local dir=$1 size=${2:-1280x800}
  Xvfb -displayfd 5 -screen 0 "${size}x24" -nolisten tcp 5>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  if ! wait_for 20 grep -q '[0-9]' "$dir/display"; then
    echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
    return 1
  fi
  DISPLAY=":$(tr -dc '0-9' <"$dir/display")"
  export DISPLAY QT_QPA_PLATFORM=xcb
}
