#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SIGTERM ends the real executable with exit code 0 while a start-up message box waits for OK: before
# the event loop runs (a settings file the station refuses) and inside it (no data folder set).
# And a SIGTERM in a start's first milliseconds, while the libraries are still being initialised (sent by
# a preloaded library's initialiser): exit code 0 as well, not the signal's default death.
#   stop_signal_e2e_test.sh EXECUTABLE [EARLY_STOP_LIBRARY]
# Needs no display and no database: the offscreen platform shows the box all the same.
set -euo pipefail
BIN=$1
EARLY=${2:-}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/stop-signal.XXXXXX")
PID=
cleanup() { [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null; chmod -R u+rwx "$WORK" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# A cross build's station runs through the emulator CTest names; natively EMU is empty.
read -ra EMU <<<"${SORVELIN_TEST_EMULATOR:-}"

unset DISPLAY WAYLAND_DISPLAY NOTIFY_SOCKET
export QT_QPA_PLATFORM=offscreen
# The box says from its own loop that it is up.
export QT_LOGGING_RULES="sorvelin.app.debug=true"
export XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Each makes the settings file $1 one the station refuses, or one it reads.
fifo() { mkfifo "$1"; }
folder() { mkdir "$1"; }
link_loop() { ln -s "$1.b" "$1"; ln -s "$1" "$1.b"; }
link_to_dev_zero() { ln -s /dev/zero "$1"; }
over_one_mib() { head -c $((1024 * 1024 + 1)) /dev/zero | tr '\0' '\n' >"$1"; }
unreadable() { printf '[DatabaseName]\n' >"$1"; chmod 000 "$1"; }
no_data_folder() { printf '[DatabaseName]\nserver=127.0.0.1\n' >"$1"; }

cases=(fifo folder link_loop link_to_dev_zero over_one_mib no_data_folder)
# Root reads any file whatever its mode.
[ "$(id -u)" -ne 0 ] && cases+=(unreadable)

for make in "${cases[@]}"; do
  station="$WORK/$make"
  mkdir -p "$station"
  cp "$BIN" "$station/sorvelin"
  "$make" "$station/dvayarlar.ini"
  "${EMU[@]}" "$station/sorvelin" 2>"$station/stderr" &
  PID=$!
  # Waits on the line, not on time; the bound only keeps a broken build from hanging the suite.
  for _ in $(seq 600); do
    grep -q "İleti kutusu açık" "$station/stderr" && break
    kill -0 "$PID" 2>/dev/null || fail "$make: the station ended before its box showed: $(cat "$station/stderr")"
    sleep 0.1
  done
  grep -q "İleti kutusu açık" "$station/stderr" || fail "$make: no box within a minute: $(cat "$station/stderr")"
  sent=$(date +%s%N)
  kill -TERM "$PID"
  for _ in $(seq 300); do
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$PID" 2>/dev/null; then
    fail "$make: still running 15 s after SIGTERM with its box up"
  fi
  set +e
  wait "$PID"
  rc=$?
  set -e
  PID=
  took=$(( ($(date +%s%N) - sent) / 1000000 ))
  [ "$rc" -eq 0 ] || fail "$make: exit code $rc after SIGTERM, expected 0: $(cat "$station/stderr")"
  grep -q "Sorvelin duruyor" "$station/stderr" || fail "$make: did not stop the ordinary way: $(cat "$station/stderr")"
  echo "ok - $make: box up, SIGTERM, exit 0 after ${took} ms"
done

# A preloaded library is the emulator's to load, not the station's: natively only.
if [ -n "$EARLY" ] && [ ${#EMU[@]} -eq 0 ]; then
  station="$WORK/early"
  mkdir -p "$station"
  cp "$BIN" "$station/sorvelin"
  no_data_folder "$station/dvayarlar.ini"
  set +e
  # A sanitizer's runtime wants to be the first library; here the test's own comes first on purpose.
  # Given to the station alone: the library would stop timeout itself.
  timeout 60 env LD_PRELOAD="$EARLY" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$station/sorvelin" 2>"$station/stderr"
  rc=$?
  set -e
  [ "$rc" -eq 0 ] || fail "a SIGTERM while the libraries load: exit code $rc, expected 0: $(cat "$station/stderr")"
  echo "ok - a SIGTERM while the libraries load: exit 0"
fi
