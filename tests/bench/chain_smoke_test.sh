#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The chain simulator with 20 stations against a private server of its own (it kills and restarts that
# server, so never the suite's): every figure printed, every station back after each restart, no wrong
# answer, no attachment left on the server at the end.
set -uo pipefail

SRC=${1:?usage: chain_smoke_test.sh PROJECT_SOURCE_DIR SIMULATOR}
SIM=${2:?}
# A cross build's simulator runs through the emulator CTest names; natively EMU is empty.
read -ra EMU <<<"${SORVELIN_TEST_EMULATOR:-}"
: "${SORVELIN_TEST_FB_DIR:?the private Firebird server is not set up (scripts/fbserver.sh)}"

WORK=$(mktemp -d "$SORVELIN_TEST_FB_DIR/chain-smoke.XXXXXX")
FB="$WORK/firebird"
cleanup() { "$SRC/scripts/fbserver.sh" stop "$FB" >/dev/null 2>&1 || true; rm -rf "$WORK"; }
trap cleanup EXIT

read -r PORT _ < <("$SRC/scripts/fbserver.sh" start "$FB") || { echo "FAIL: no private server" >&2; exit 1; }
mkdir -p "$WORK/shop"
"$SRC/tools/make-shop-db" --server 127.0.0.1 --port "$PORT" --user SYSDBA --password-file "$FB/password" \
  --folder "$WORK/shop" --name FIRMA1 --products 200 --seed 3 >"$WORK/make.log" 2>&1 ||
  { echo "FAIL: make-shop-db" >&2; cat "$WORK/make.log" >&2; exit 1; }

QT_QPA_PLATFORM=offscreen "${EMU[@]}" "$SIM" --port "$PORT" --password-file "$FB/password" --folder "$WORK/shop" \
  --name FIRMA1 --fb-dir "$FB" --fbserver "$SRC/scripts/fbserver.sh" --stations 20 --rate 20 --seconds 2 \
  --down-seconds 2 --restarts 3 >"$WORK/out.txt" 2>&1
status=$?
cat "$WORK/out.txt"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
figure() { sed -n "s/^$1=//p" "$WORK/out.txt"; }
[ "$status" = 0 ] || fail "the simulator ended with $status"
[ "$(figure chain_stations)" = 20 ] || fail "chain_stations: $(figure chain_stations)"
# Each station holds the firm database and FIRMALAR.FDB.
[ "$(figure chain_attachments)" = 40 ] || fail "chain_attachments: $(figure chain_attachments)"
[ "$(figure chain_attachments_left)" = 0 ] || fail "attachments left: $(figure chain_attachments_left)"
for key in chain_scan_p50_ms chain_scan_p99_ms chain_server_rss_mib chain_server_kib_per_attachment \
  chain_all_back_worst_s chain_connects_peak_per_100ms chain_close_s chain_server_kib_per_station_with_firms \
  chain_server_kib_per_station_without_firms; do
  [[ $(figure $key) =~ ^-?[0-9]+(\.[0-9]+)?$ ]] || fail "$key: '$(figure $key)'"
done
# Killed, stopped cleanly, and down longer than the longest rest.
[ "$(figure chain_restarts)" = 3 ] || fail "chain_restarts: $(figure chain_restarts)"
[ "$failures" = 0 ] && echo "ok: chain simulator" || exit 1
