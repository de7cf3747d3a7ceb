#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The relay's command-line front driven as a fault or benchmark script drives it: the port line, each stdin
# command, argument errors, and a clean stop on SIGTERM. Everything stays on 127.0.0.1.
set -uo pipefail

RELAY=${1:?usage: relay_cli_test.sh PATH_TO_sorvelin_relay}
PEER="$(dirname "$0")/peer.py"
# Debian's interpreter, not a version manager's shim first on PATH (seconds to start on a busy machine).
PYTHON3=${PYTHON3:-/usr/bin/python3}
# A cross build's relay runs through the emulator CTest names; natively EMU is empty.
read -ra EMU <<<"${SORVELIN_TEST_EMULATOR:-}"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/relay-cli-test.XXXXXX")
SERVER_PID=
RELAY_PID=
cleanup() {
  [ -n "$RELAY_PID" ] && kill "$RELAY_PID" 2>/dev/null
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() { # expect WHAT ACTUAL EXPECTED
  if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1: got '$2', expected '$3'"; fi
}
# Waits up to 10 s for a line matching a pattern in a file; prints the last such line.
await_line() {
  local pattern=$1 file=$2
  for _ in $(seq 200); do
    grep -E "$pattern" "$file" 2>/dev/null | tail -1 | grep . && return 0
    sleep 0.05
  done
  return 1
}
# The count line that answers the n-th "count": commands run in order, so it also marks the ones before it.
counts=0
count() {
  counts=$((counts + 1))
  echo count >&3
  for _ in $(seq 200); do
    [ "$(grep -c '^exchanges=' "$WORK/relay.out")" -ge "$counts" ] && break
    sleep 0.05
  done
  grep '^exchanges=' "$WORK/relay.out" | sed -n "${counts}p"
}

"${EMU[@]}" "$RELAY" >/dev/null 2>&1; expect "no arguments is a usage error" "$?" 2
"${EMU[@]}" "$RELAY" --target-port 0 >/dev/null 2>&1; expect "port 0 refused" "$?" 2
"${EMU[@]}" "$RELAY" --target-port 5 --delay-ms x >/dev/null 2>&1; expect "bad delay refused" "$?" 2

"$PYTHON3" -u "$PEER" server >"$WORK/server.out" &
SERVER_PID=$!
SERVER_PORT=$(await_line '^[0-9]+$' "$WORK/server.out") || { echo "FAIL: echo server did not start" >&2; exit 1; }

mkfifo "$WORK/in"
"${EMU[@]}" "$RELAY" --target-port "$SERVER_PORT" --delay-ms 30 <"$WORK/in" >"$WORK/relay.out" 2>"$WORK/relay.err" &
RELAY_PID=$!
exec 3>"$WORK/in"
PORT=$(await_line '^port=[0-9]+$' "$WORK/relay.out" | cut -d= -f2) || { echo "FAIL: no port line" >&2; exit 1; }

rtt=$("$PYTHON3" "$PEER" echo "$PORT")
[[ "$rtt" =~ ^[0-9]+$ ]] && [ "$rtt" -ge 60 ] && echo "ok: --delay-ms 30 costs 60 ms a round trip ($rtt)" \
  || fail "round trip with --delay-ms 30: '$rtt'"
expect "count after one echo" "$(count)" "exchanges=1"

echo "delay 0" >&3
count >/dev/null
rtt=$("$PYTHON3" "$PEER" echo "$PORT")
[[ "$rtt" =~ ^[0-9]+$ ]] && echo "ok: echo after delay 0" || fail "echo after delay 0: '$rtt'"

echo silent >&3
count >/dev/null
expect "silent holds the request" "$("$PYTHON3" "$PEER" quiet "$PORT")" quiet

echo reset >&3
count >/dev/null
end=$("$PYTHON3" "$PEER" end "$PORT")
[ "$end" == reset ] || [ "$end" == eof ] && echo "ok: reset ends a new connection ($end)" \
  || fail "reset: a new connection saw '$end'"

echo pass >&3
count >/dev/null
rtt=$("$PYTHON3" "$PEER" echo "$PORT")
[[ "$rtt" =~ ^[0-9]+$ ]] && echo "ok: pass again echoes" || fail "echo after pass: '$rtt'"

echo bogus >&3
count >/dev/null
grep -q "unknown command: bogus" "$WORK/relay.err" && echo "ok: unknown command reported" \
  || fail "unknown command not reported"

kill -TERM "$RELAY_PID"
wait "$RELAY_PID"; expect "SIGTERM stops it cleanly" "$?" 0
RELAY_PID=

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "All relay command-line checks passed."
