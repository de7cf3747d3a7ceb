#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real station under a Wayland compositor of the test's own (sway, headless), on Qt's wayland platform:
# kiosk mode covers the output, holds the compositor's idle inhibitor, takes a barcode typed as a scanner
# types it (wtype) and draws its price (read back with grim), with no message box anywhere; Qt picks
# wayland by itself when only WAYLAND_DISPLAY is set; the running-copy rule holds through the copy's
# answer in the runtime folder, and a copy that died leaves nothing behind that stops the next start;
# within the dark hours the window is black and the compositor is asked to switch its output off; the idle
# inhibitor follows a window's new surface when it is shown again.
#   wayland_e2e_test.sh SOURCE_DIR EXECUTABLE
# Reads the private server from SORVELIN_TEST_FB_HOST/PORT/PASSWORD/DIR, as the other tests do. With
# SORVELIN_SHOTS_DIR set, the product's screenshots are kept there as wayland-<size>.png.
set -euo pipefail
SRC=$1
BIN=$2
: "${SORVELIN_TEST_FB_PORT:?}" "${SORVELIN_TEST_FB_PASSWORD:?}" "${SORVELIN_TEST_FB_DIR:?}"

. "$SRC/tests/app/lib.sh"
. "$SRC/scripts/lib/xdisplay.sh"
. "$SRC/scripts/lib/wayland.sh"
e2e_begin wayland
STATION_PID=
cleanup() {
  [ -z "$STATION_PID" ] || kill "$STATION_PID" 2>/dev/null || true
  stop_sway
  e2e_cleanup
}
trap cleanup EXIT
fail_with_log() { [ -f "${LOG:-}" ] && sed 's/^/  | /' "$LOG" | tail -80 >&2; [ -f "${SWAY_LOG:-}" ] && sed 's/^/  sway| /' "$SWAY_LOG" | tail -20 >&2; fail "$@"; }

DATA="$WORK/data"; mkdir -p "$DATA"
make_one_product_shop "$SRC" "$DATA" || fail "could not create the shop database"
make_firms_db "$DATA" || fail "could not create FIRMALAR.FDB"
# The stations' own runtime folder; the compositor keeps its own.
RUNTIME="$WORK/runtime"; mkdir -m 700 "$RUNTIME"

make_station() { # folder, datayolu, more settings
  mkdir -p "$1"
  cp "$BIN" "$1/sorvelin"
  printf '[DatabaseName]\r\nserver=%s\r\nport=%s\r\ndatayolu=%s\r\nveritabaniadi=FIRMA1\r\npassword=%s\r\n%s' \
    "$HOST" "$SORVELIN_TEST_FB_PORT" "$2" "$SORVELIN_TEST_FB_PASSWORD" "${3:-}" >"$1/dvayarlar.ini"
  chmod 600 "$1/dvayarlar.ini"
}
# Under LeakSanitizer, the slow unwinder: libwayland-client keeps no frame pointers, so the fast one stops
# inside it and never reaches Qt's Wayland platform, whose globals tests/lsan.supp names (Qt keeps them for
# the process's life).
WAYLAND_ASAN="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
# start FOLDER PLATFORM ARGS...: the station on the compositor, its journal (with what it shows) in LOG.
# PLATFORM "" leaves the choice to Qt.
start() {
  local dir=$1 platform=$2; shift 2
  LOG="$dir.log"
  local vars=(-u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$RUNTIME" XDG_STATE_HOME="$WORK/state"
    QT_LOGGING_RULES="sorvelin.*.debug=true" "$WAYLAND_ASAN")
  [ -n "$platform" ] && vars+=(QT_QPA_PLATFORM="$platform")
  env "${vars[@]}" "${EMU[@]}" "$dir/sorvelin" "$@" >"$LOG" 2>&1 &
  STATION_PID=$!
  PIDS+=("$STATION_PID")
}
stop_station() { # ends it as the system does; it must end with 0
  kill -TERM "$STATION_PID"
  wait "$STATION_PID" || fail_with_log "the station did not end cleanly on SIGTERM"
  STATION_PID=
}

views() { sway_views | grep "^sorvelin|"; }
# app_id|title|pid|inhibit_idle|fullscreen_mode|visible of the station's one view.
view_of() { views | awk -F'|' -v pid="$1" '$3 == pid'; }
has_view() { [ -n "$(view_of "$1")" ]; }
countdown_running() { view_of "$1" | awk -F'|' '{ exit !($2 ~ /^1?[0-9]$/) }'; }
journal_says() { grep -qF "$1" "$LOG"; }
price_drawn() { grim "$1" 2>/dev/null && [ "$(price_height "$1")" -ge "$2" ]; }
brightness() { convert "$1" -colorspace Gray -format '%[fx:int(255*mean)]' info:; }
screen_black() { grim "$1" 2>/dev/null && [ "$(brightness "$1")" -le 2 ]; }
# wtype's keyboard comes with a keymap of its own, which the client takes on the first key: a harmless
# Escape first (a control character, trimmed off the barcode).
scan() { wtype -k Escape "$1" -k Return || fail "wtype could not type"; }
no_box() {
  [ "$(views | wc -l)" -eq 1 ] || fail_with_log "more than the station's window on the compositor: $(sway_views)"
  ! journal_says "İleti kutusu açık" || fail_with_log "a message box came up"
}

# --- 1. kiosk mode at 800x480 and 1920x1080: the output covered, the screen held awake, a scan's price drawn.
# The larger one leaves the platform to Qt, which must choose wayland with only WAYLAND_DISPLAY set.
for case in 800x480:wayland:60 1920x1080::150; do
  IFS=: read -r size platform least <<<"$case"
  start_sway "$WORK" "$size" || fail "no compositor at $size"
  hold_keyboard || fail_with_log "the compositor took no keyboard"
  make_station "$WORK/kiosk-$size" "$DATA"
  start "$WORK/kiosk-$size" "$platform" --tamekran
  wait_for 60 has_view "$STATION_PID" || fail_with_log "no window on the compositor at $size"
  wait_for 60 countdown_running "$STATION_PID" || fail_with_log "the opening did not finish at $size"
  IFS='|' read -r _ _ _ inhibit fullscreen visible < <(view_of "$STATION_PID")
  [ "$fullscreen" = 1 ] && [ "$visible" = True ] || fail_with_log "the window is not full screen at $size: $(view_of "$STATION_PID")"
  journal_says "Wayland sunucusundan ekranı açık tutması istendi" || fail_with_log "no idle inhibitor asked for"
  [ "$inhibit" = True ] || fail_with_log "the compositor holds no idle inhibitor for the window: $(view_of "$STATION_PID")"
  read -r w h < <(swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n):
    if n.get("app_id") == "sorvelin": print(n["rect"]["width"], n["rect"]["height"]); return
    for c in n.get("nodes", []) + n.get("floating_nodes", []): walk(c)
walk(json.load(sys.stdin))')
  [ "${w}x${h}" = "$size" ] || fail_with_log "the window is ${w}x${h} on a $size output"

  scan 8690000000011
  wait_for 30 journal_says "Gösterilen ürün: 8690000000011 “Çay 1 kg” 1.234,50 TL" ||
    fail_with_log "the scan did not show Çay 1 kg at 1.234,50 TL"
  shot="$WORK/wayland-$size.png"
  wait_for 30 price_drawn "$shot" "$least" ||
    fail_with_log "the price is $(price_height "$shot") px tall on $size, at least $least wanted"
  no_box
  [ -n "${SORVELIN_SHOTS_DIR:-}" ] && cp "$shot" "$SORVELIN_SHOTS_DIR/wayland-$size.png"
  echo "ok - $size: full screen, idle inhibited, 1.234,50 TL drawn $(price_height "$shot") px tall (platform: ${platform:-chosen by Qt})"
  stop_station
  stop_sway
done

# --- 2. the running-copy rule: a copy that still carries the start-up title (no data folder: the kiosk
# says so in its band) is found, a second start ends with 0 and makes no window
start_sway "$WORK" 800x480 || fail "no compositor"
make_station "$WORK/notready" ""
start "$WORK/notready" wayland --tamekran
FIRST=$STATION_PID
FIRST_LOG=$LOG
wait_for 60 has_view "$FIRST" || fail_with_log "the first copy shows no window"
view_of "$FIRST" | grep -q '|DorVAKEN Sorvelin|' || fail_with_log "the first copy's title: $(view_of "$FIRST")"
make_station "$WORK/second" "$DATA"
# found_by_second_start LOG: a start that finds the running copy ends with 0 at once and says nothing.
found_by_second_start() {
  local rc=0
  timeout 60 env -u DISPLAY QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR="$RUNTIME" "$WAYLAND_ASAN" "${EMU[@]}" \
    "$WORK/second/sorvelin" --tamekran >"$1" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || fail "the second start ended with $rc: $(cat "$1")"
  [ ! -s "$1" ] || fail "the second start went on: $(cat "$1")"
}
found_by_second_start "$WORK/second.log"
[ "$(views | wc -l)" -eq 1 ] || fail "the second start made a window: $(sway_views)"
LOG=$FIRST_LOG
journal_says "Başka bir başlatma bu kopyayı buldu" || fail_with_log "the first copy was not asked to the front"
echo "ok - a second start ends with 0 and makes no window while the first carries the start-up title"

# A copy that dies leaves its socket behind: the next start is not stopped by it, and answers in its place.
kill -KILL "$FIRST"; wait "$FIRST" 2>/dev/null || true
STATION_PID=
[ -S "$RUNTIME/sorvelin-$(basename "$WAYLAND_DISPLAY").sock" ] || fail "no socket where the dead copy answered"
start "$WORK/notready" wayland --tamekran
wait_for 60 has_view "$STATION_PID" || fail_with_log "a start after a copy died shows no window"
found_by_second_start "$WORK/third.log"
stop_station
echo "ok - a copy that died stops no later start"
stop_sway

# --- 3. dark hours: black, the compositor asked to switch the output off (the headless one cannot, and
# says so), and a scan lights the screen with its product
start_sway "$WORK" 800x480 || fail "no compositor"
hold_keyboard || fail_with_log "the compositor took no keyboard"
make_station "$WORK/dark" "$DATA" $'[Ekran]\r\nekrankapali=00:00-24:00\r\n'
start "$WORK/dark" wayland --tamekran
wait_for 60 has_view "$STATION_PID" || fail_with_log "no window in the dark hours"
wait_for 60 countdown_running "$STATION_PID" || fail_with_log "the opening did not finish in the dark hours"
wait_for 30 screen_black "$WORK/dark.png" || fail_with_log "the screen is not black within the dark hours"
journal_says "Monitör uyutulamadı: Wayland sunucusu çıkışları kapatmadı" ||
  fail_with_log "the compositor's output was not asked to sleep"
scan 8690000000011
wait_for 30 price_drawn "$WORK/dark-product.png" 60 || fail_with_log "a scan in the dark hours showed no price"
no_box
stop_station
echo "ok - dark hours: black, the output asked off, a scan shows its price"
stop_sway

# --- 4. a window shown, hidden and shown again gets a new surface, and the idle inhibitor follows it
start_sway "$WORK" 800x480 || fail "no compositor"
PROBE_OUT="$WORK/probe.out"
env -u DISPLAY QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR="$RUNTIME" "$WAYLAND_ASAN" "${EMU[@]}" "${SORVELIN_TEST_IDLE_PROBE:?}" \
  >"$PROBE_OUT" 2>"$WORK/probe.log" &
PROBE=$!
PIDS+=("$PROBE")
probe_ready() { grep -qx ready "$PROBE_OUT" || ! kill -0 "$PROBE" 2>/dev/null; }
wait_for 60 probe_ready
grep -qx ready "$PROBE_OUT" || fail "the idle probe: $(cat "$WORK/probe.log")"
probe_inhibits() { sway_views | awk -F'|' -v pid="$PROBE" '$3 == pid && $4 == "True" { found = 1 } END { exit !found }'; }
wait_for 30 probe_inhibits || fail "the compositor holds no inhibitor for the shown-again window: $(sway_views)"
kill "$PROBE"
echo "ok - the idle inhibitor follows the window's new surface"
echo "wayland e2e passed"
