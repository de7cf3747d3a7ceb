#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real station under Xvfb, heard through a private PulseAudio server: a sink that goes nowhere, its
# monitor recorded with parec. Without [Ekran] sesli a scan is silent; with it, the product is heard
# within 2 s of the scan, a second scan cuts the first, and a product not found is said too.
#   speech_e2e_test.sh SOURCE_DIR EXECUTABLE
# Prints the delays from each scan (the scanner's Enter) to the first sound; with SORVELIN_E2E_KEEP=<folder>
# the recording and the journals are copied there.
set -euo pipefail
SRC=$1
BIN=$2
: "${SORVELIN_TEST_FB_PORT:?}" "${SORVELIN_TEST_FB_PASSWORD:?}" "${SORVELIN_TEST_FB_DIR:?}"
for tool in pulseaudio pacat parec; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (packages pulseaudio, pulseaudio-utils)" >&2; exit 1; }
done

. "$SRC/tests/app/lib.sh"
e2e_begin speech
. "$SRC/scripts/lib/xdisplay.sh"
# Debian's interpreter, not a version manager's shim first on PATH (seconds to start on a busy machine).
REC="${PYTHON3:-/usr/bin/python3} $SRC/tests/app/sound_recorder.py"
STATION_LOG=
fail() {
  echo "FAIL: $*" >&2
  [ -n "$STATION_LOG" ] && [ -f "$STATION_LOG" ] && sed 's/^/  | /' "$STATION_LOG" >&2
  exit 1
}

# --- a sound server of our own: nothing but a null sink and a socket in the work folder
PA="$WORK/pulse"; mkdir -p "$PA/home" "$PA/runtime"
cat >"$PA/server.pa" <<PA_EOF
load-module module-null-sink sink_name=kayit rate=16000 channels=1
load-module module-native-protocol-unix socket=$PA/native auth-anonymous=1
set-default-sink kayit
PA_EOF
HOME="$PA/home" XDG_RUNTIME_DIR="$PA/runtime" XDG_CONFIG_HOME="$PA/home" XDG_STATE_HOME="$PA/home" \
  pulseaudio -n -F "$PA/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  --log-target=stderr >"$PA/server.log" 2>&1 &
PIDS+=($!)
export PULSE_SERVER="unix:$PA/native"
# The station and the tools find no other server: no session's, no autospawned one.
export PULSE_CLIENTCONFIG=/dev/null
wait_for 20 pactl info || fail "the private PulseAudio server did not start: $(cat "$PA/server.log")"
# Silence played all along keeps the sink running, so the recording follows the clock.
pacat --raw --format=s16le --rate=16000 --channels=1 --latency-msec=50 </dev/zero &
PIDS+=($!)
RAW="$WORK/kayit.raw"; TIMES="$WORK/kayit.times"
$REC record "$RAW" "$TIMES" -d kayit.monitor &
PIDS+=($!)
wait_for 20 test -s "$TIMES" || fail "nothing is recorded from the sink's monitor"

start_xvfb "$WORK" || fail "no display"

# --- a shop: a short product, one whose name takes long to say, a discount
DATA="$WORK/data"; mkdir -p "$DATA"
make_shop "$SRC" "$DATA/FIRMA1.FDB" <<'SQL' || fail "could not create the shop database"
INSERT INTO STOKKART (ID, URUNADI, BIRIM, DOVIZ, SATISFIYATI) VALUES (1, 'Çay 1 kg', 'ADET', 1, 274.9);
INSERT INTO STOKKART (ID, URUNADI, BIRIM, DOVIZ, SATISFIYATI) VALUES (2,
  'Organik taş değirmende öğütülmüş tam buğday unu, beş kilogramlık kâğıt torbada, yerli üretim', 'ADET', 1, 1234567.89);
INSERT INTO STOKKART (ID, URUNADI, BIRIM, DOVIZ, SATISFIYATI) VALUES (3, 'Şeker', 'PAKET', 1, 99.9);
INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (1, '8690000000011', 1);
INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (2, '8690000000022', 2);
INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (3, '8690000000033', 3);
COMMIT;
SQL
make_firms_db "$DATA" || fail "could not create FIRMALAR.FDB"

STATION_PID=
# start_station NAME [EKRAN_LINES]: a station folder with the executable and its settings, started; waits
# until its countdown runs.
start_station() {
  local dir="$WORK/$1"
  mkdir -p "$dir"
  cp "$BIN" "$dir/sorvelin"
  printf '[DatabaseName]\r\nserver=%s\r\nport=%s\r\ndatayolu=%s\r\nveritabaniadi=FIRMA1\r\npassword=%s\r\n' \
    "$HOST" "$SORVELIN_TEST_FB_PORT" "$DATA" "$SORVELIN_TEST_FB_PASSWORD" >"$dir/dvayarlar.ini"
  [ -z "${2:-}" ] || printf '[Ekran]\r\n%s' "$2" >>"$dir/dvayarlar.ini"
  STATION_LOG="$dir/station.log"
  XDG_STATE_HOME="$dir/state" "$dir/sorvelin" >"$STATION_LOG" 2>&1 &
  STATION_PID=$!
  PIDS+=($STATION_PID)
  wait_for 60 station_window || fail "$1: the station shows no window"
  WIN=$(station_window)
  wait_for 60 countdown_running || fail "$1: the station did not get ready"
  xdotool windowactivate --sync "$WIN" 2>/dev/null || xdotool windowfocus --sync "$WIN"
}
# SIGTERM ends it with 0, voice and all (under the sanitizers, also without a leak).
stop_station() {
  kill -TERM "$STATION_PID"
  local rc=0
  wait "$STATION_PID" 2>/dev/null || rc=$?
  STATION_PID=
  [ "$rc" -eq 0 ] || fail "SIGTERM ended the station with $rc"
}
station_window() { xdotool search --all --pid "$STATION_PID" --class TfrMainForm 2>/dev/null | while read -r w; do
  xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w"; done | head -n1 | grep .; }
countdown_running() { xdotool getwindowname "$WIN" 2>/dev/null | grep -Eq '^[0-9]+$'; }
is_product_view() { window_is_light "$WIN"; }
# Types a code as a scanner does; SCANNED is the wall time just before its Enter is sent, so a delay
# measured from it also counts the lookup and the window showing the product.
scan() {
  printf "%s" "$1" | xdotool type --delay 5 --file -
  SCANNED=$(date +%s.%N)
  xdotool key --delay 0 Return
}
# Waits until the recording reaches wall time $1 (polled often: read from the recorder's own note).
covered_after() { local covered; read -r covered <"$TIMES.covered" && awk -v a="$covered" -v b="$1" 'BEGIN { exit !(a >= b) }'; }
wait_recorded() { wait_for 30 covered_after "$1" || fail "the recording does not reach past $1"; }
at() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a + b }'; }
# first|last FROM SECONDS: seconds from FROM to the first or last sound within SECONDS after it.
heard() { wait_recorded "$(at "$2" "$3")"; $REC "$1" "$RAW" "$TIMES" "$2" "$(at "$2" "$3")"; }
less_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# --- 1. without the setting: silent
start_station silent
scan 8690000000011
wait_for 20 is_product_view || fail "silent: the product did not show"
[ "$(heard first "$SCANNED" 3)" = none ] || fail "silent: a sound was heard without [Ekran] sesli"
grep -q 'sorvelin.ses' "$STATION_LOG" && fail "silent: the station logged about speech: $(grep sorvelin.ses "$STATION_LOG")"
stop_station
echo "ok - without sesli a scan is silent and nothing of speech is started"

# --- 2. with it: each product heard within 2 s of its scan
start_station speaking $'sesli=E\r\nbulunamadi=E\r\n'
wait_for 30 grep -q 'Sesli okuma açık' "$STATION_LOG" || fail "speaking: no journal line that speech is on"
delays=()
for code in 8690000000011 8690000000033 8690000000011 8690000000033 8690000000011; do
  scan "$code"
  first=$(heard first "$SCANNED" 2)
  [ "$first" != none ] || fail "speaking: nothing heard within 2 s of scanning $code"
  delays+=("$first")
  # Heard to the end (2 s of quiet) before the next scan, so each delay is a fresh start.
  last=$(heard last "$SCANNED" 6)
  wait_recorded "$(at "$SCANNED" "$(at "$last" 2)")"
done
median=$(printf '%s\n' "${delays[@]}" | sort -n | sed -n 3p)
echo "scan to first sound (s): ${delays[*]}; median $median"
echo "ok - with sesli=E every product is heard within 2 s of its scan"

# --- 3. a second scan cuts the first
scan 8690000000022
long_start=$SCANNED
long_last=$(heard last "$long_start" 25)
[ "$long_last" != none ] || fail "cut: the long product was not heard"
wait_recorded "$(at "$long_start" "$(at "$long_last" 2)")"
echo "the long product alone: heard until $long_last s after its scan"
scan 8690000000022
cut_from=$SCANNED
# Into the middle of it, the next scan.
wait_recorded "$(at "$cut_from" 1.5)"
scan 8690000000033
short_scan=$SCANNED
[ "$($REC first "$RAW" "$TIMES" "$cut_from" "$short_scan")" != none ] ||
  fail "cut: the long product was not heard before the second scan"
short_first=$(heard first "$short_scan" 2)
[ "$short_first" != none ] || fail "cut: the second scan's product was not heard"
short_last=$(heard last "$short_scan" 6)
# The long one would still be speaking for seconds after the short one ends; it must be quiet then.
quiet_from=$(at "$short_scan" "$(at "$short_last" 0.5)")
quiet_until=$(at "$cut_from" "$(at "$long_last" -1)")
less_than "$quiet_from" "$quiet_until" || fail "cut: the long product is too short to tell a cut ($long_last s)"
rest=$(awk -v a="$quiet_until" -v b="$quiet_from" 'BEGIN { printf "%.3f", a - b }')
[ "$(heard first "$quiet_from" "$rest")" = none ] || fail "cut: the first product went on after the second scan"
echo "ok - a second scan cuts the first: quiet for $rest s where the first would still be speaking"

# --- 4. a product not found is said when the screen says it
scan 0000000
first=$(heard first "$SCANNED" 2)
[ "$first" != none ] || fail "not found: nothing heard within 2 s"
echo "ok - a product not found is said"

grep -q 'sorvelin.ses.*Sesli okuma sessiz' "$STATION_LOG" && fail "speaking: the station found no sound output"
grep -q 'Söyleniyor' "$STATION_LOG" && fail "speaking: the sentences said are logged without being asked for"
stop_station
if [ -n "${SORVELIN_E2E_KEEP:-}" ]; then
  mkdir -p "$SORVELIN_E2E_KEEP"
  cp "$RAW" "$TIMES" "$SORVELIN_E2E_KEEP/"
  for name in silent speaking; do cp "$WORK/$name/station.log" "$SORVELIN_E2E_KEEP/$name.log"; done
fi
echo "speech e2e: 4 passed, 0 failed"
