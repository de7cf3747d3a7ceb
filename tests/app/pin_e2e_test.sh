#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real executable under Xvfb with a settings PIN: Ctrl+Alt+A asks for it and never opens the
# settings without it; in kiosk mode the window system cannot close the window, a stop signal can.
#   pin_e2e_test.sh SOURCE_DIR EXECUTABLE CLOSE_REQUEST
# Reads the private server from SORVELIN_TEST_FB_HOST/PORT/PASSWORD/DIR, as the other tests do.
set -euo pipefail
SRC=$1
BIN=$2
CLOSE_REQUEST=$3
: "${SORVELIN_TEST_FB_PORT:?}" "${SORVELIN_TEST_FB_PASSWORD:?}" "${SORVELIN_TEST_FB_DIR:?}"

. "$SRC/tests/app/lib.sh"
e2e_begin pin-e2e
# The wrong tries are kept in the state folder: one of the test's own.
export XDG_STATE_HOME="$WORK/state"

. "$SRC/scripts/lib/xdisplay.sh"
start_xvfb "$WORK" || fail "no display"

# --- a shop with one product
DATA="$WORK/data"; mkdir -p "$DATA"
make_one_product_shop "$SRC" "$DATA" || fail "could not create the shop database"

# "2468", hashed once outside the test.
PIN_HASH='pbkdf2-sha256$100000$EBESExQVFhcYGRobHB0eHw==$OEmRudouyi9rxNT87nSEFkrbKc5y8WryhTjQKM3uSls='

# A station folder holding the executable alone and its settings file; $2 is the [Ekran] section.
make_station() {
  local dir=$1 ekran=$2
  mkdir -p "$dir"
  cp "$BIN" "$dir/sorvelin"
  printf '[DatabaseName]\r\nserver=%s\r\nport=%s\r\ndatayolu=%s\r\nveritabaniadi=FIRMA1\r\npassword=%s\r\n[Ekran]\r\n%b' \
    "$HOST" "$SORVELIN_TEST_FB_PORT" "$DATA" "$SORVELIN_TEST_FB_PASSWORD" "$ekran" >"$dir/dvayarlar.ini"
}

# Viewable windows whose title is exactly $1.
windows_titled() { xdotool search --name . 2>/dev/null | while read -r w; do
  [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] || continue
  xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w"; done; }
has_window_titled() { [ -n "$(windows_titled "$1")" ]; }
no_window_titled() { ! has_window_titled "$1"; }
has_ended() { ! kill -0 "$1" 2>/dev/null; }
# The station's window counts down in its title once it is ready.
counting_window() { xdotool search --all --pid "$1" --class TfrMainForm 2>/dev/null | while read -r w; do
  xdotool getwindowname "$w" 2>/dev/null | grep -Eq '^(1[0-4]|[0-9])$' && echo "$w"; done | head -n1; }
is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

is_product_view() { window_is_light "$1"; }
is_idle_view() { window_is_dark "$1"; }
# No pause between keys: the prompt tells a scanner by keys under 15 ms apart, and on a busy machine
# xdotool's own pauses of 5 ms were seen to stretch past that, cutting the scan in two.
scan() { xdotool type --delay 0 "$1"; xdotool key --delay 5 Return; }

# --- a kiosk station with a PIN
make_station "$WORK/kiosk" "tamekran=E\r\nayarsifresi=$PIN_HASH\r\n"
"${EMU[@]}" "$WORK/kiosk/sorvelin" >"$WORK/kiosk.log" 2>&1 &
KIOSK=$!
PIDS+=($KIOSK)
wait_for 30 counting_window "$KIOSK" || fail "the station never became ready: $(cat "$WORK/kiosk.log")"
WIN=$(counting_window "$KIOSK")
xdotool windowactivate --sync "$WIN" 2>/dev/null || xdotool windowfocus --sync "$WIN"
wait_for 10 is_idle_view "$WIN" || fail "the station does not start idle"

# 1. Ctrl+Alt+A shows the prompt; a wrong PIN and then a scan into it never show the settings.
xdotool key ctrl+alt+a
wait_for 10 has_window_titled "Ayar şifresi" || fail "Ctrl+Alt+A showed no PIN prompt"
has_window_titled "Ayarlar" && fail "Ctrl+Alt+A showed the settings without the PIN"
xdotool type --delay 40 1357
xdotool key Return
# The scan is handled after the wrong PIN, so by the time the product shows, a dialog the wrong PIN
# had opened would be up.
scan 8690000000011
# The prompt tells a scanner by keys under 15 ms apart at the X server; with both cores busy, xdotool's own
# keys were once seen further apart than that. Such a scan counts as a wrong PIN (the second of three), and
# the same scan once more must then be taken.
if ! wait_for 10 is_product_view "$WIN"; then
  echo "# the scan was not taken for a scan; typed once more"
  scan 8690000000011
  wait_for 20 is_product_view "$WIN" || fail "a scan into the prompt did not show the product"
fi
wait_for 10 no_window_titled "Ayar şifresi" || fail "the scan left the prompt open"
has_window_titled "Ayarlar" && fail "the settings opened without the right PIN"
echo "ok - Ctrl+Alt+A without the PIN never shows the settings; a scan into the prompt is looked up"

# 2. The right PIN opens them.
xdotool key ctrl+alt+a
wait_for 10 has_window_titled "Ayar şifresi" || fail "the second Ctrl+Alt+A showed no PIN prompt"
xdotool type --delay 40 2468
xdotool key Return
wait_for 60 has_window_titled "Ayarlar" || fail "the right PIN did not open the settings"
xdotool key Escape
wait_for 60 no_window_titled "Ayarlar" || fail "Esc did not close the settings"
echo "ok - the right PIN opens the settings"

# 3. The window system cannot close the kiosk window.
wait_for 10 is_viewable "$WIN" || fail "the station window is gone"
xdotool windowactivate --sync "$WIN" 2>/dev/null || xdotool windowfocus --sync "$WIN"
xdotool key alt+F4
"${EMU[@]}" "$CLOSE_REQUEST" "$WIN" || fail "could not send the close request"
# Handled after the close request: once the product shows, the request has been answered.
scan 0000000
wait_for 10 is_idle_view "$WIN" || fail "the station stopped answering scans"
scan 8690000000011
wait_for 10 is_product_view "$WIN" || fail "the station stopped answering scans"
kill -0 "$KIOSK" 2>/dev/null || fail "a close request ended the kiosk station"
is_viewable "$WIN" || fail "a close request closed the kiosk window"
echo "ok - Alt+F4 and a close request leave the kiosk station with a PIN running"

# 4. A stop signal still ends it, cleanly.
kill -TERM "$KIOSK"
set +e; wait "$KIOSK"; rc=$?; set -e
[ "$rc" -eq 0 ] || fail "SIGTERM ended the kiosk station with $rc: $(cat "$WORK/kiosk.log")"
echo "ok - SIGTERM ends the kiosk station with a PIN with exit code 0"

# 5. Without a PIN the kiosk window closes on the same request, as it always did.
make_station "$WORK/open" "tamekran=E\r\n"
"${EMU[@]}" "$WORK/open/sorvelin" >"$WORK/open.log" 2>&1 &
OPEN=$!
PIDS+=($OPEN)
wait_for 30 counting_window "$OPEN" || fail "the station without a PIN never became ready: $(cat "$WORK/open.log")"
# On a loaded machine the X server may let a client message go unread; a window manager asks again too.
WIN_OPEN=$(counting_window "$OPEN")
closed_on_request() { "${EMU[@]}" "$CLOSE_REQUEST" "$WIN_OPEN" >/dev/null 2>&1; sleep 1; has_ended "$OPEN"; }
wait_for 60 closed_on_request || fail "a close request did not end the station without a PIN"
set +e; wait "$OPEN"; rc=$?; set -e
[ "$rc" -eq 0 ] || fail "the station without a PIN ended with $rc: $(cat "$WORK/open.log")"
echo "ok - without a PIN a close request ends the kiosk station with exit code 0"

# 6. A stored hash at the iteration ceiling takes seconds to check: meanwhile the window goes on counting
#    down, and SIGTERM still ends the station.
SLOW_HASH=${PIN_HASH/\$100000\$/\$10000000\$}
make_station "$WORK/slow" "tamekran=E\r\nayarsifresi=$SLOW_HASH\r\n"
"${EMU[@]}" "$WORK/slow/sorvelin" >"$WORK/slow.log" 2>&1 &
SLOW=$!
PIDS+=($SLOW)
wait_for 30 counting_window "$SLOW" || fail "the station with a slow hash never became ready: $(cat "$WORK/slow.log")"
WIN_SLOW=$(counting_window "$SLOW")
xdotool windowactivate --sync "$WIN_SLOW" 2>/dev/null || xdotool windowfocus --sync "$WIN_SLOW"
xdotool key ctrl+alt+a
wait_for 10 has_window_titled "Ayar şifresi" || fail "Ctrl+Alt+A showed no PIN prompt"
xdotool type --delay 40 2468
xdotool key Return
# Three titles in a row: the countdown ticked twice during the check.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
last=$(xdotool getwindowname "$WIN_SLOW") changes=0 changed_at=$(now_ms) longest=0
ticked_twice() {
  local title
  title=$(xdotool getwindowname "$WIN_SLOW" 2>/dev/null) || return 1
  if [ "$title" != "$last" ]; then
    last=$title changes=$((changes + 1))
    local t; t=$(now_ms)
    [ $((t - changed_at)) -gt "$longest" ] && longest=$((t - changed_at))
    changed_at=$t
  fi
  [ "$changes" -ge 3 ]
}
until ticked_twice; do
  kill -0 "$SLOW" 2>/dev/null || fail "the station ended during the check"
  [ "$(($(now_ms) - changed_at))" -lt 10000 ] || fail "the countdown stood still during the PIN check"
  sleep 0.05
done
has_window_titled "Ayar şifresi" || fail "the prompt closed during the check"
start=$(now_ms)
kill -TERM "$SLOW"
wait_for 20 has_ended "$SLOW" || fail "SIGTERM during a slow PIN check did not end the station"
set +e; wait "$SLOW"; rc=$?; set -e
[ "$rc" -eq 0 ] || fail "SIGTERM during a slow PIN check ended the station with $rc: $(cat "$WORK/slow.log")"
echo "ok - during a slow PIN check the countdown ticks (longest gap ${longest} ms) and SIGTERM ends the station after $(($(now_ms) - start)) ms"
echo "pin e2e: 6 passed, 0 failed"
