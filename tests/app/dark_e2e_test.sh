#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Dark hours on a real X screen: with [Ekran] ekrankapali covering the whole day, the idle window is
# black although a white campaign picture waits behind it, a barcode typed as a scanner types it shows
# the product, and the countdown brings the black back; the metrics file says the screen is dark. (The
# file is written every 15 seconds, as long as a scan lights the screen: whether the lit screen is seen
# in it is up to the clock, so the in-process station test checks that.)
#   dark_e2e_test.sh SOURCE_DIR EXECUTABLE
# Reads the private server from SORVELIN_TEST_FB_HOST/PORT/PASSWORD/DIR, as the other tests do.
set -euo pipefail
SRC=$1
BIN=$2
: "${SORVELIN_TEST_FB_PORT:?}" "${SORVELIN_TEST_FB_PASSWORD:?}" "${SORVELIN_TEST_FB_DIR:?}"

. "$SRC/tests/app/lib.sh"
. "$SRC/scripts/lib/xdisplay.sh"
e2e_begin dark

DATA="$WORK/data"; mkdir -p "$DATA"
make_one_product_shop "$SRC" "$DATA" || fail "could not create the shop database"
make_firms_db "$DATA" || fail "could not create FIRMALAR.FDB"
PICTURES="$WORK/resimler"; mkdir -p "$PICTURES"
convert -size 64x36 xc:white "$PICTURES/beyaz.png" || fail "could not make the campaign picture"

STATION="$WORK/station"; mkdir -p "$STATION" "$WORK/state"
cp "$BIN" "$STATION/sorvelin"
METRICS="$WORK/sorvelin.prom"
printf '[DatabaseName]\r\nserver=%s\r\nport=%s\r\ndatayolu=%s\r\nveritabaniadi=FIRMA1\r\npassword=%s\r\n' \
  "$HOST" "$SORVELIN_TEST_FB_PORT" "$DATA" "$SORVELIN_TEST_FB_PASSWORD" >"$STATION/dvayarlar.ini"
printf '[Ekran]\r\nresimklasoru=%s\r\nekrankapali=00:00-24:00\r\n[Izleme]\r\nmetrikdosyasi=%s\r\n' \
  "$PICTURES" "$METRICS" >>"$STATION/dvayarlar.ini"

start_xvfb "$WORK" || fail "no display"
LOG="$WORK/station.log"
XDG_STATE_HOME="$WORK/state" "${EMU[@]}" "$STATION/sorvelin" >"$LOG" 2>&1 &
STATION_PID=$!
PIDS+=("$STATION_PID")
fail_with_log() { sed 's/^/  | /' "$LOG" >&2; fail "$@"; }

windows() { xdotool search --all --pid "$STATION_PID" --class TfrMainForm 2>/dev/null | while read -r w; do
  xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w"; done; }
has_window() { [ -n "$(windows)" ]; }
countdown_running() { xdotool getwindowname "$WIN" 2>/dev/null | grep -Eq '^1?[0-9]$'; }
window_is_black() { local b; b=$(window_brightness "$WIN") && [ "$b" -le 2 ]; }
is_product_view() { window_is_light "$WIN"; }
metrics_say() { grep -q "^sorvelin_screen_dark{istasyon=\"[^\"]*\"} $1\$" "$METRICS"; }

wait_for 60 has_window || fail_with_log "the station shows no window"
WIN=$(windows | head -n1)
wait_for 60 countdown_running || fail_with_log "the opening did not finish"
window_is_black || fail_with_log "the idle window is not black within the dark hours (brightness $(window_brightness "$WIN"))"
# Written every 15 seconds.
wait_for 40 metrics_say 1 || fail_with_log "the metrics file does not say the screen is dark: $(cat "$METRICS")"

xdotool windowactivate --sync "$WIN" 2>/dev/null || xdotool windowfocus --sync "$WIN"
xdotool type --delay 5 8690000000011; xdotool key --delay 5 Return
wait_for 20 is_product_view || fail_with_log "the scan did not show the product (brightness $(window_brightness "$WIN"))"
# The countdown's 15 seconds, then black again.
wait_for 40 window_is_black || fail_with_log "the screen did not go dark again after the countdown"
is_product_view && fail_with_log "the product stayed on a dark screen"

kill -TERM "$STATION_PID"
wait "$STATION_PID" || fail_with_log "the station did not exit cleanly on SIGTERM"
metrics_say 1 || fail "the last metrics file does not say the screen is dark: $(cat "$METRICS")"
echo "dark e2e passed"
