# SPDX-License-Identifier: MIT
# Sourced by the scripts and tests that run the real station under a Wayland compositor of their own: sway
# on wlroots' headless backend, with software rendering and no input devices but the virtual keyboard a
# test holds. Needs wait_for (scripts/lib/xdisplay.sh).

# start_sway DIR SIZE: starts sway with one output of SIZE (WIDTHxHEIGHT), its configuration and files in a
# folder of its own, and exports what a client needs: WAYLAND_DISPLAY (the socket's full path, so a client
# keeps an XDG_RUNTIME_DIR of its own) and SWAYSOCK. Sets SWAY_PID and SWAY_DIR; fails when no compositor
# came up. sway refuses to run as root: as root it runs as nobody (with a runtime folder of nobody's own,
# mode 0700), and the clients, root's, reach its sockets all the same. DIR only holds its log.
start_sway() {
  local dir=$1 size=$2 user=()
  SWAY_DIR=$(mktemp -d /tmp/sorvelin-sway.XXXXXX) || return 1
  mkdir -m 700 "$SWAY_DIR/runtime"
  # No bar, no X server; the one output at the size asked for.
  printf 'output HEADLESS-1 resolution %s position 0 0\nxwayland disable\ndefault_border none\n' "$size" \
    >"$SWAY_DIR/config"
  if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$SWAY_DIR"
    user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  SWAY_LOG="$dir/sway.log"
  "${user[@]}" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$SWAY_DIR" XDG_RUNTIME_DIR="$SWAY_DIR/runtime" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$SWAY_DIR/config" >"$SWAY_LOG" 2>&1 &
  SWAY_PID=$!
  sway_up() {
    ! kill -0 "$SWAY_PID" 2>/dev/null && return 2
    compgen -G "$SWAY_DIR/runtime/sway-ipc.*.sock" >/dev/null || return 1
    compgen -G "$SWAY_DIR/runtime/wayland-[0-9]" >/dev/null || return 1
    swaymsg -s "$(compgen -G "$SWAY_DIR/runtime/sway-ipc.*.sock")" -t get_outputs >/dev/null 2>&1
  }
  if ! wait_for 30 sway_up; then
    echo "sway did not start: $(cat "$SWAY_LOG")" >&2
    return 1
  fi
  WAYLAND_DISPLAY=$(compgen -G "$SWAY_DIR/runtime/wayland-[0-9]" | head -n1)
  SWAYSOCK=$(compgen -G "$SWAY_DIR/runtime/sway-ipc.*.sock" | head -n1)
  export WAYLAND_DISPLAY SWAYSOCK
}

# hold_keyboard: a virtual keyboard held for the compositor's whole run. Each wtype brings a keyboard of its
# own and takes it away again when it ends; with no keyboard left the seat loses its keyboard, and a client
# that has not yet taken the next one loses the keys sent meanwhile. Sets KEYBOARD_PID.
hold_keyboard() {
  # Its own output, so it holds no pipe of whoever started the script.
  wtype -s 86400000 >/dev/null 2>&1 &
  KEYBOARD_PID=$!
  seat_has_keyboard() { swaymsg -t get_seats | grep -q '"capabilities": [2367]'; }
  wait_for 30 seat_has_keyboard
}

# stop_sway: stops the keyboard and the compositor start_sway started, and removes its folder.
stop_sway() {
  local pid
  for pid in ${KEYBOARD_PID:-} ${SWAY_PID:-}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -z "${SWAY_DIR:-}" ] || rm -rf "$SWAY_DIR"
  KEYBOARD_PID= SWAY_PID= SWAY_DIR=
}

# The views sway shows, one line each: "app_id|title|pid|inhibit_idle|fullscreen|visible".
sway_views() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("pid"):
        print("|".join(str(node.get(k)) for k in ("app_id", "name", "pid", "inhibit_idle", "fullscreen_mode", "visible")))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
