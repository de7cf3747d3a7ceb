#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Kiosk mode under a real window manager (openbox): the window asks to stay above on every workspace, and
# whatever hides it (minimise, show the desktop, another workspace, an unmap) it comes back by itself and
# takes scans again, and it takes the keyboard back from another window; with and without a settings PIN.
#   kiosk_wm_e2e_test.sh SOURCE_DIR EXECUTABLE
# Reads the private server from SORVELIN_TEST_FB_HOST/PORT/PASSWORD/DIR, as the other tests do.
set -euo pipefail
SRC=$1
BIN=$2
: "${SORVELIN_TEST_FB_PORT:?}" "${SORVELIN_TEST_FB_PASSWORD:?}" "${SORVELIN_TEST_FB_DIR:?}"
command -v openbox >/dev/null || { echo "FAIL: openbox is not installed (scripts/deps.sh)" >&2; exit 1; }

. "$SRC/tests/app/lib.sh"
e2e_begin kiosk-wm-e2e
. "$SRC/scripts/lib/xdisplay.sh"
start_xvfb "$WORK" 1280x1024 || fail "no display"
# openbox keeps its own files under HOME: the work folder's.
HOME="$WORK" openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 20 wm_running || fail "openbox did not start: $(cat "$WORK/openbox.log")"

DATA="$WORK/data"; mkdir -p "$DATA"
make_one_product_shop "$SRC" "$DATA" || fail "could not create the shop database"
# "2468", hashed once outside the test.
PIN_HASH='pbkdf2-sha256$100000$EBESExQVFhcYGRobHB0eHw==$OEmRudouyi9rxNT87nSEFkrbKc5y8WryhTjQKM3uSls='

make_station() { # folder, [Ekran] lines
  mkdir -p "$1"
  cp "$BIN" "$1/sorvelin"
  printf '[DatabaseName]\r\nserver=%s\r\nport=%s\r\ndatayolu=%s\r\nveritabaniadi=FIRMA1\r\npassword=%s\r\n[Ekran]\r\ntamekran=E\r\n%b' \
    "$HOST" "$SORVELIN_TEST_FB_PORT" "$DATA" "$SORVELIN_TEST_FB_PASSWORD" "$2" >"$1/dvayarlar.ini"
}

counting_window() { xdotool search --all --pid "$1" --class TfrMainForm 2>/dev/null | while read -r w; do
  xdotool getwindowname "$w" 2>/dev/null | grep -Eq '^(1[0-4]|[0-9])$' && echo "$w"; done | head -n1; }
cardinal() { xprop "$@" 2>/dev/null | sed -nE 's/.*= ([0-9]+)$/\1/p'; }
net_state() { xprop -id "$WIN" _NET_WM_STATE 2>/dev/null; }
# In front: viewable, not minimised, on the workspace shown (or on all), the desktop not being shown.
in_front() {
  xwininfo -id "$WIN" 2>/dev/null | grep -q 'Map State: IsViewable' || return 1
  net_state | grep -q _NET_WM_STATE_HIDDEN && return 1
  [ "$(cardinal -root _NET_SHOWING_DESKTOP)" != 1 ] || return 1
  local desk current
  desk=$(cardinal -id "$WIN" _NET_WM_DESKTOP) current=$(cardinal -root _NET_CURRENT_DESKTOP)
  [ "$desk" = 4294967295 ] || [ "$desk" = "$current" ]
}
# The station says when it saw itself hidden and when it saw itself in front again; the next hider waits for
# the second, or its hiding would fall into the same spell and go unsaid.
comebacks() { grep -c 'Kiosk penceresi yeniden önde' "$LOG" || true; }
came_back_after() { [ "$(comebacks)" -gt "$1" ] && in_front; }
is_product_view() { window_is_light "$WIN"; }
has_keyboard() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$WIN" ]; }
is_idle_view() { window_is_dark "$WIN"; }
scan() { xdotool type --delay 5 "$1"; xdotool key --delay 5 Return; }
# The window manager's topmost window has the title $1.
top_window_titled() {
  local top
  top=$(xprop -root _NET_CLIENT_LIST_STACKING | tr ',' '\n' | sed 's/.*# //' | tr -d ' ' | tail -n1)
  [ "$(xdotool getwindowname "$top" 2>/dev/null)" = "$1" ]
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# What hides the window, as staff or a careless hand would.
HIDERS=(
  "minimise|xdotool windowminimize \$WIN"
  "show the desktop (Super+D)|xdotool key super+d"
  "sent to another workspace|xdotool set_desktop_for_window \$WIN 2"
  "unmapped|xdotool windowunmap \$WIN"
)

check_station() { # name, [Ekran] lines
  local name=$1 dir="$WORK/$1"
  make_station "$dir" "$2"
  LOG="$WORK/$name.log"
  "${EMU[@]}" "$dir/sorvelin" >"$LOG" 2>&1 &
  local pid=$!
  PIDS+=($pid)
  wait_for 30 counting_window "$pid" || fail "$name: the station never became ready: $(cat "$LOG")"
  WIN=$(counting_window "$pid")
  wait_for 10 in_front || fail "$name: the kiosk window is not in front"
  net_state | grep -q _NET_WM_STATE_ABOVE || fail "$name: the window does not ask to stay above: $(net_state)"
  # openbox says "on every workspace" by the desktop number alone, others by the state too.
  net_state | grep -q _NET_WM_STATE_STICKY || [ "$(cardinal -id "$WIN" _NET_WM_DESKTOP)" = 4294967295 ] ||
    fail "$name: the window is not on every workspace: $(net_state)"

  # Another workspace: the window is on it too, and says nothing.
  local before
  before=$(cardinal -root _NET_CURRENT_DESKTOP)
  # A key openbox takes while busy (a loaded machine, its bindings still being grabbed) may be lost: it is
  # pressed again, up to three times, until the workspace changes.
  local press
  for press in 1 2 3; do
    xdotool key ctrl+alt+Right
    wait_for 5 eval '[ "$(cardinal -root _NET_CURRENT_DESKTOP)" != "$before" ]' && break
  done
  [ "$(cardinal -root _NET_CURRENT_DESKTOP)" != "$before" ] || fail "$name: Ctrl+Alt+Right did not switch"
  in_front || fail "$name: the window is not on the next workspace"
  echo "ok - $name: Ctrl+Alt+Right leaves the kiosk window in front"

  local entry label command n start
  for entry in "${HIDERS[@]}"; do
    label=${entry%%|*} command=${entry#*|}
    n=$(comebacks)
    start=$(now_ms)
    eval "$command"
    wait_for 20 came_back_after "$n" || fail "$name: $label: the window did not come back; $(tail -n 5 "$LOG")"
    echo "ok - $name: $label: back in front after $(($(now_ms) - start)) ms"
  done

  # And it takes the keyboard again: a scan shows the product.
  xdotool key ctrl+alt+Left
  scan 8690000000011
  wait_for 20 is_product_view || fail "$name: a scan after all that did not show the product"
  echo "ok - $name: a scan after the window came back shows the product"

  # Another window takes the keyboard, as a desktop's update notice or a crash dialog does: hidden behind
  # the kiosk it used to swallow every scan. The station takes the keyboard back, says so once for that
  # window, and the next scans land.
  xmessage -geometry 400x100+200+200 "Guncelleme hazir" &
  local notice=$!
  PIDS+=($notice)
  wait_for 20 grep -q 'Başka bir pencere klavyeyi aldı' "$LOG" || fail "$name: nothing took the keyboard back from xmessage"
  wait_for 10 has_keyboard || fail "$name: the kiosk window does not hold the keyboard"
  scan 2990000000000
  wait_for 20 is_idle_view || fail "$name: an unknown code typed after xmessage did not reach the station"
  scan 8690000000011
  wait_for 20 is_product_view || fail "$name: a barcode typed after xmessage did not reach the station"
  [ "$(grep -c 'Başka bir pencere klavyeyi aldı' "$LOG")" -eq 1 ] || fail "$name: not said once: $(grep 'klavyeyi' "$LOG")"
  kill "$notice" 2>/dev/null || true
  echo "ok - $name: the keyboard taken back from another window, said once, scans land"

  if [ -n "${3:-}" ]; then
    # The PIN prompt shows above the kiosk window, not behind it.
    xdotool key ctrl+alt+a
    wait_for 10 top_window_titled "Ayar şifresi" || fail "$name: the PIN prompt is not above the kiosk window"
    xdotool key Escape
    echo "ok - $name: the PIN prompt shows above the kiosk window"
  fi

  kill -TERM "$pid"
  set +e; wait "$pid"; local rc=$?; set -e
  [ "$rc" -eq 0 ] || fail "$name: SIGTERM ended the station with $rc"
}

check_station open ""
check_station pin "ayarsifresi=$PIN_HASH\r\n" pin

# A failed opening is not a box in kiosk mode but the band (OpeningTest covers it); the PIN prompt above
# shows the station's own windows stay above its kiosk window.
echo "kiosk wm e2e passed"
