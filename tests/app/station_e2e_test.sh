#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real executable under Xvfb: the running-copy rule, and barcodes typed as a scanner types them.
#   station_e2e_test.sh SOURCE_DIR EXECUTABLE
# Reads the private server from SORVELIN_TEST_FB_HOST/PORT/PASSWORD/DIR, as the other tests do.
set -euo pipefail
SRC=$1
BIN=$2
: "${SORVELIN_TEST_FB_PORT:?}" "${SORVELIN_TEST_FB_PASSWORD:?}" "${SORVELIN_TEST_FB_DIR:?}"

. "$SRC/tests/app/lib.sh"
e2e_begin e2e

. "$SRC/scripts/lib/xdisplay.sh"

# --- a display of our own
start_xvfb "$WORK" || fail "no display"

# --- a shop with two products
DATA="$WORK/data"; mkdir -p "$DATA"
make_shop "$SRC" "$DATA/FIRMA1.FDB" <<'SQL' || fail "could not create the shop database"
INSERT INTO STOKKART (ID, URUNADI, BIRIM, DOVIZ, SATISFIYATI) VALUES (1, 'Çay 1 kg', 'ADET', 1, 1234.5);
INSERT INTO STOKKART (ID, URUNADI, BIRIM, DOVIZ, SATISFIYATI) VALUES (2, 'Şeker 5 kg', 'PAKET', 1, 99.9);
INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (1, '8690000000011', 1);
INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (2, '8690000000028', 2);
COMMIT;
SQL
make_firms_db "$DATA" || fail "could not create FIRMALAR.FDB"

# A station folder holds the executable alone and its settings file.
make_station() {
  local dir=$1 datayolu=$2
  mkdir -p "$dir"
  cp "$BIN" "$dir/sorvelin"
  printf '[DatabaseName]\r\nserver=%s\r\nport=%s\r\ndatayolu=%s\r\nveritabaniadi=FIRMA1\r\npassword=%s\r\n' \
    "$HOST" "$SORVELIN_TEST_FB_PORT" "$datayolu" "$SORVELIN_TEST_FB_PASSWORD" >"$dir/dvayarlar.ini"
}

windows_named() { xdotool search --classname --class TfrMainForm 2>/dev/null | while read -r w; do
  [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && echo "$w"; done; }
main_windows() { xdotool search --class TfrMainForm 2>/dev/null | while read -r w; do
  xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w"; done; }
count_main_windows() { main_windows | wc -l; }
has_window_named() { [ -n "$(windows_named "$1")" ]; }
countdown_running() { windows_named_regex '^1?[0-9]$'; }
windows_named_regex() { xdotool search --class TfrMainForm 2>/dev/null | while read -r w; do
  xdotool getwindowname "$w" 2>/dev/null; done | grep -Eq "$1"; }

# --- 1. a second start while the first still shows the start-up title
make_station "$WORK/notready" ""
"${EMU[@]}" "$WORK/notready/sorvelin" >"$WORK/notready.log" 2>&1 &
PIDS+=($!)
FIRST=$!
wait_for 20 has_window_named "DorVAKEN Sorvelin" || fail "first copy shows no window titled DorVAKEN Sorvelin"
# Its opening ends in the message box about the missing data folder; count once that is up too.
wait_for 20 has_window_named "Sorvelin" || fail "first copy showed no message about the data folder"
before=$(count_main_windows)
make_station "$WORK/second" ""
set +e
timeout 20 "${EMU[@]}" "$WORK/second/sorvelin" >"$WORK/second.log" 2>&1
rc=$?
set -e
[ "$rc" -eq 0 ] || fail "second start exited $rc, expected 0"
[ "$(count_main_windows)" -eq "$before" ] || fail "second start made a window"
kill -0 "$FIRST" 2>/dev/null || fail "first copy died"
kill "$FIRST"; wait "$FIRST" 2>/dev/null || true
echo "ok - a second start exits 0 and makes no window while the first carries the start-up title"

# --- 2. once the countdown runs, a second copy starts in full
make_station "$WORK/ready" "$DATA"
"${EMU[@]}" "$WORK/ready/sorvelin" >"$WORK/ready.log" 2>&1 &
READY=$!
PIDS+=($READY)
wait_for 30 windows_named_regex '^(1[0-4]|[0-9])$' || fail "countdown never started: $(cat "$WORK/ready.log")"
make_station "$WORK/beside" "$DATA"
"${EMU[@]}" "$WORK/beside/sorvelin" >"$WORK/beside.log" 2>&1 &
BESIDE=$!
PIDS+=($BESIDE)
# Its own window, by its process: once ready it may count down within a second, so its title is no
# mark to wait for on a busy machine.
beside_window() { xdotool search --all --pid "$BESIDE" --class TfrMainForm 2>/dev/null | while read -r w; do
  xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w"; done | grep -q .; }
wait_for 30 beside_window || fail "the copy started beside shows no window"
kill -0 "$BESIDE" 2>/dev/null || fail "the copy started beside exited"
kill "$BESIDE"; wait "$BESIDE" 2>/dev/null || true
echo "ok - after the countdown started a second copy starts in full"

# --- 3. a scanner typing into the ready station
WIN=$(main_windows | head -n1)
[ -n "$WIN" ] || fail "no station window"
xdotool windowactivate --sync "$WIN" 2>/dev/null || xdotool windowfocus --sync "$WIN"
# The product view is light (button face), the idle picture dark: sample the middle of the window.
is_product_view() { window_is_light "$WIN"; }
is_idle_view() { window_is_dark "$WIN"; }
scan() { xdotool type --delay 5 "$1"; xdotool key --delay 5 Return; if [ "${2:-}" = crlf ]; then xdotool key ctrl+j; fi; }

wait_for 10 is_idle_view || fail "station does not start idle"
scan 8690000000011
wait_for 10 is_product_view || fail "a scanned barcode with CR did not show the product"
scan 0000000 crlf
wait_for 10 is_idle_view || fail "an unknown barcode did not return to the idle view"
scan 8690000000028 crlf
wait_for 10 is_product_view || fail "after CR LF the next barcode did not show the product"
scan 0000000 crlf
wait_for 10 is_idle_view || fail "an unknown barcode after CR LF did not return to the idle view"
scan 8690000000011
wait_for 10 is_product_view || fail "a third scan after CR LF did not show the product"
echo "ok - barcodes typed with CR and with CR LF show the product"

# A station being stopped (logout, service stop) ends cleanly, connected or not.
kill -TERM "$READY"
set +e; wait "$READY"; rc=$?; set -e
[ "$rc" -eq 0 ] || fail "SIGTERM ended the station with $rc"
echo "ok - SIGTERM ends a connected station with exit code 0"
echo "station e2e: 4 passed, 0 failed"
