#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SIGTERM ends the real executable with exit code 0, its settings file untouched, whatever its server does:
# idle, a call hung on a link gone silent, an attach the server stopped answering halfway, a reconnect in
# its rest. The station reaches the test run's private server through the project's relay, which breaks
# the link each way. Prints each stop's time; a stop that waits on the server (a call's limit, an attach's
# 16 s) fails it.
#   stop_link_e2e_test.sh SOURCE_DIR EXECUTABLE RELAY
set -euo pipefail
SRC=$1
BIN=$2
RELAY=$3
: "${SORVELIN_TEST_FB_DIR:?}" "${SORVELIN_TEST_FB_PORT:?}"

. "$SRC/tests/app/lib.sh"
. "$SRC/scripts/lib/xdisplay.sh"
e2e_begin stop-link
STATION_PID=
RELAY_PID=
stop_all() {
  [ -n "$STATION_PID" ] && kill -KILL "$STATION_PID" 2>/dev/null || true
  [ -n "$RELAY_PID" ] && kill "$RELAY_PID" 2>/dev/null || true
  exec 3>&-
  STATION_PID= RELAY_PID=
}
trap 'stop_all; e2e_cleanup' EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$WORK/station.log" ] && sed 's/^/  | /' "$WORK/station.log" >&2; sanitizer_report >&2; exit 1; }

unset DISPLAY WAYLAND_DISPLAY NOTIFY_SOCKET
export QT_QPA_PLATFORM=offscreen SORVELIN_REPORT_READY=1
export XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

DATA="$WORK/data"; mkdir -p "$DATA"
make_one_product_shop "$SRC" "$DATA" || fail "could not create the shop database"
make_firms_db "$DATA" || fail "could not create FIRMALAR.FDB"

# relay_start DELAY_MS: a relay of its own for the next station, driven through fd 3; sets RELAY_PORT.
relay_start() {
  rm -f "$WORK/relay.in" "$WORK/relay.out"
  mkfifo "$WORK/relay.in"
  "${EMU[@]}" "$RELAY" --target-port "$SORVELIN_TEST_FB_PORT" --delay-ms "$1" <"$WORK/relay.in" \
    >"$WORK/relay.out" 2>&1 &
  RELAY_PID=$!
  exec 3>"$WORK/relay.in"
  wait_for 30 grep -q '^port=' "$WORK/relay.out" || fail "the relay did not start"
  RELAY_PORT=$(sed -n 's/^port=//p' "$WORK/relay.out")
}
relay() { echo "$1" >&3; }
# exchanges_above N: asks the relay for its exchange count until it is above N.
exchanges_above() {
  relay count
  sleep 0.1
  [ "$(grep '^exchanges=' "$WORK/relay.out" | tail -n1 | cut -d= -f2)" -gt "$1" ]
}

logged() { grep -q -- "$1" "$WORK/station.log"; }

# station_start: the station on the relay, checking the link every second ([DatabaseName] yoklama=1).
station_start() {
  local dir="$WORK/station"
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$BIN" "$dir/sorvelin"
  printf '[DatabaseName]\r\nserver=127.0.0.1\r\nport=%s\r\ndatayolu=%s\r\nveritabaniadi=FIRMA1\r\npassword=%s\r\nyoklama=1\r\n' \
    "$RELAY_PORT" "$DATA" "$SORVELIN_TEST_FB_PASSWORD" >"$dir/dvayarlar.ini"
  cp "$dir/dvayarlar.ini" "$WORK/settings.before"
  : >"$WORK/station.log"
  "${EMU[@]}" "$dir/sorvelin" 2>"$WORK/station.log" >/dev/null &
  STATION_PID=$!
  wait_for 60 logged "sorvelin: ready" || fail "the station did not open: $(cat "$WORK/station.log")"
}

# stop_station STATE: SIGTERM, then the exit code, the time and the settings file.
stop_station() {
  local sent rc took
  sent=$(date +%s%N)
  kill -TERM "$STATION_PID"
  for _ in $(seq 600); do kill -0 "$STATION_PID" 2>/dev/null || break; sleep 0.02; done
  kill -0 "$STATION_PID" 2>/dev/null && fail "$1: still running 12 s after SIGTERM"
  set +e; wait "$STATION_PID"; rc=$?; set -e
  took=$(( ($(date +%s%N) - sent) / 1000000 ))
  STATION_PID=
  [ "$rc" -eq 0 ] || fail "$1: exit code $rc after SIGTERM"
  logged "Sorvelin duruyor" || fail "$1: did not stop the ordinary way"
  cmp -s "$WORK/settings.before" "$WORK/station/dvayarlar.ini" || fail "$1: the settings file changed"
  echo "ok - $1: exit 0 ${took} ms after SIGTERM"
  # The goal is a second; a stop that waits for the hung call instead takes its limit here (1.4 s and more).
  # The sanitizers' exit checks and an emulator take longer by themselves.
  local bound=1000
  [ -n "${ASAN_OPTIONS:-}" ] && bound=2500
  [ ${#EMU[@]} -gt 0 ] && bound=4000
  [ "$took" -lt "$bound" ] || fail "$1: the stop took ${took} ms"
  stop_all
}

# Idle, the link alive.
relay_start 0
station_start
stop_station "idle"

# A call hung on a silent link: on a slow link (550 ms each way) the attach takes some 4 s and so may each
# call; the link checks of every second then meet a link gone silent. The window's thread is inside a
# check when the signal comes.
# Under an emulator the attach's own work is slower: a shorter delay keeps it well inside the 5 s connect time-out.
if [ ${#EMU[@]} -gt 0 ]; then relay_start 300; else relay_start 550; fi
station_start
relay silent
# Not a wait for a condition: the signal is placed inside the next check, which hangs some 4 s. Early or
# late, the stop must be as quick.
sleep 3
stop_station "a call hung on a silent link"

# An attach the server stopped answering halfway: the links are reset, the healer attaches again and the
# server answers once, then never again.
relay_start 0
station_start
relay reset
wait_for 30 logged "Veritabanı bağlantısı koptu" || fail "the station did not notice the reset link"
relay stall
relay count
wait_for 10 grep -q '^exchanges=' "$WORK/relay.out" || fail "the relay does not answer"
seen=$(grep '^exchanges=' "$WORK/relay.out" | tail -n1 | cut -d= -f2)
wait_for 30 exchanges_above "$seen" || fail "no attach reached the stalled relay"
stop_station "an attach the server stopped answering"

# A reconnect in its rest: every attach is reset, and the healer waits between attempts.
relay_start 0
station_start
relay reset
wait_for 30 logged "Veritabanı bağlantısı koptu" || fail "the station did not notice the reset link"
# The first attempt follows at once and is reset; the rest after it is 2 s.
wait_for 10 logged "Yeniden bağlanılamadı" || true
stop_station "a reconnect in its rest"
