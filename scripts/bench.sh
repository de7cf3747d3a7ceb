#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmarks the station on a shop of 1,000,000 products: lookup latency of bare fbclient, of the data layer
# and of the whole window, start-up to Ready, memory over 100,000 lookups, and the round trips and latency
# through a delaying relay on 127.0.0.1; then plots the latencies; then a chain of stations on the one server
# (500 by default, 50 scans a second in all), whose server it kills and starts again.
# Starts its own private Firebird server (and an Xvfb display for the timed starts) and stops both by PID.
# The generated shop is kept in .cache/bench-shop and made again when missing. Not part of the test suite.
#
#   scripts/bench.sh [--products N] [--seed S] [--lookups N] [--memory-lookups N] [--startup-runs N]
#                    [--plot FILE] [--offscreen] [--chain-stations N] [--chain-rate SCANS_PER_S] [--startup-only]
# --startup-only: only the timed starts, the station alone and through the 30 ms link, each beside the bare
# Qt program (a minute or so with --startup-runs 5).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
. "$ROOT/scripts/lib/xdisplay.sh"
PROG=bench.sh

products=1000000 seed=1 lookups=20000 memory_lookups=100000 startup_runs=10
chain_stations=500 chain_rate=50 startup_only=0
plot="$ROOT/docs/lookup-latency.png" rtt_plot="$ROOT/docs/latency-over-rtt.png" use_xvfb=1

die() { echo "$PROG: $*" >&2; exit 1; }
need_value() { [ $# -ge 2 ] || die "$1 needs a value"; }
whole() { [[ $2 =~ ^[1-9][0-9]{0,8}$ ]] || die "$1 must be a positive whole number: '$2'"; echo "$2"; }
while [ $# -gt 0 ]; do
  case $1 in
    --products) need_value "$@"; products=$(whole "$1" "$2"); shift 2 ;;
    --seed) need_value "$@"; seed=$(whole "$1" "$2"); shift 2 ;;
    --lookups) need_value "$@"; lookups=$(whole "$1" "$2"); shift 2 ;;
    --memory-lookups) need_value "$@"; memory_lookups=$(whole "$1" "$2"); shift 2 ;;
    --startup-runs) need_value "$@"; startup_runs=$(whole "$1" "$2"); shift 2 ;;
    --plot) need_value "$@"; plot=$(realpath -m -- "$2"); shift 2 ;;
    --offscreen) use_xvfb=0; shift ;;
    --startup-only) startup_only=1; shift ;;
    --chain-stations) need_value "$@"; chain_stations=$(whole "$1" "$2"); shift 2 ;;
    --chain-rate) need_value "$@"; chain_rate=$(whole "$1" "$2"); shift 2 ;;
    -h|--help) sed -n '3,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument: $1 (see --help)" ;;
  esac
done

# The window's first 1,000 lookups warm it up; the measured ones must fit between the two memory readings.
[ "$memory_lookups" -ge $((lookups + 1000)) ] || die "--memory-lookups must be at least --lookups plus 1000"

"$ROOT/scripts/deps.sh"

BUILD="$ROOT/build-bench"
echo "== Building (Release) in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVELIN_WARNINGS_AS_ERRORS=ON >/dev/null
if [ "$startup_only" = 1 ]; then
  cmake --build "$BUILD" --target sorvelin sorvelin_bench sorvelin_bench_bare
else
  cmake --build "$BUILD" --target sorvelin sorvelin_bench sorvelin_bench_plot sorvelin_bench_chain sorvelin_bench_bare
fi

RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/sorvelin-bench.XXXXXX")
FB_DIR="$RUN_DIR/firebird"
XVFB_PID=
cleanup() {
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
  "$ROOT/scripts/fbserver.sh" stop "$FB_DIR" || true
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The chain's stations hold two attachments each: the server needs a socket for each, the simulator that
# socket and a descriptor of its own of it (by which a call is cut), more than the usual soft limit of 1024
# files. Raised for this script's children only.
ulimit -n "$(ulimit -Hn)"
[ "$(ulimit -n)" = unlimited ] || [ "$(ulimit -n)" -ge $((chain_stations * 4 + 200)) ] ||
  die "$((chain_stations * 4 + 200)) open files needed for $chain_stations stations; the hard limit is $(ulimit -Hn)"
read -r PORT _ < <("$ROOT/scripts/fbserver.sh" start "$FB_DIR")
echo "== Private Firebird server on 127.0.0.1:$PORT"
# Written by fbserver.sh, readable by us only; the password never goes on a command line.
PASSWORD_FILE="$FB_DIR/password"

# The shop is kept between runs: making it takes about half a minute. The server runs as this user, so it
# can open files there.
SHOP="$ROOT/.cache/bench-shop"
mkdir -p "$SHOP"
marker="$SHOP/complete"
wanted="products=$products seed=$seed"
if [ ! -f "$SHOP/FIRMA1.FDB" ] || [ ! -f "$SHOP/FIRMALAR.FDB" ] || [ "$(cat "$marker" 2>/dev/null)" != "$wanted" ]; then
  echo "== Generating the shop ($wanted) in $SHOP"
  rm -f "$marker" "$SHOP"/*.FDB
  "$ROOT/tools/make-shop-db" --server 127.0.0.1 --port "$PORT" --user SYSDBA --password-file "$PASSWORD_FILE" \
    --folder "$SHOP" --name FIRMA1 --products "$products" --seed "$seed" | sed -n '/^Done/,/^$/p'
  echo "$wanted" >"$marker"
else
  echo "== Using the shop in $SHOP ($wanted)"
fi

platform=offscreen
if [ "$use_xvfb" = 1 ] && command -v Xvfb >/dev/null; then
  saved_platform=${QT_QPA_PLATFORM-}
  start_xvfb "$RUN_DIR" || die "no display for the timed starts"
  # Only the timed starts use the display; the benchmark itself picks its platform by --station-platform.
  if [ -n "$saved_platform" ]; then export QT_QPA_PLATFORM=$saved_platform; else unset QT_QPA_PLATFORM; fi
  platform=xcb
fi

# Qt wants a private runtime folder; without one it warns on every start.
export XDG_RUNTIME_DIR="$RUN_DIR/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

OUT="$BUILD/bench-run"
mkdir -p "$OUT"
if [ "$startup_only" = 1 ]; then
  echo "== Timing the starts"
  "$BUILD/bench/sorvelin_bench" --host 127.0.0.1 --port "$PORT" --user SYSDBA --password-file "$PASSWORD_FILE" \
    --folder "$SHOP" --name FIRMA1 --station "$BUILD/sorvelin" --bare "$BUILD/bench/sorvelin_bench_bare" \
    --station-platform "$platform" --startup-runs "$startup_runs" --startup-only | tee "$OUT/startup-results.txt"
  exit 0
fi
echo "== Running the benchmark (several minutes)"
"$BUILD/bench/sorvelin_bench" --host 127.0.0.1 --port "$PORT" --user SYSDBA --password-file "$PASSWORD_FILE" \
  --folder "$SHOP" --name FIRMA1 --station "$BUILD/sorvelin" --bare "$BUILD/bench/sorvelin_bench_bare" \
  --station-platform "$platform" \
  --lookups "$lookups" --memory-lookups "$memory_lookups" --startup-runs "$startup_runs" --seed "$seed" \
  --samples "$OUT/latency-samples.csv" --rtt-table "$OUT/latency-over-rtt.csv" | tee "$OUT/results.txt"

mkdir -p "$(dirname "$plot")"
"$BUILD/bench/sorvelin_bench_plot" "$OUT/latency-samples.csv" "$plot" \
  "Sorvelin lookup latency: $lookups lookups on $products products, $(date +%Y-%m-%d)"
"$BUILD/bench/sorvelin_bench_plot" --rtt "$OUT/latency-over-rtt.csv" "$rtt_plot" \
  "Sorvelin on a slow link: median latency against round-trip time, $(date +%Y-%m-%d)"
echo "== Plots: $plot, $rtt_plot; samples and figures: $OUT"

# Last: it kills the server and starts it again.
echo "== Chain: $chain_stations stations on the one server, $chain_rate scans/s in all"
"$BUILD/bench/sorvelin_bench_chain" --host 127.0.0.1 --port "$PORT" --user SYSDBA --password-file "$PASSWORD_FILE" \
  --folder "$SHOP" --name FIRMA1 --fb-dir "$FB_DIR" --fbserver "$ROOT/scripts/fbserver.sh" \
  --stations "$chain_stations" --rate "$chain_rate" --seed "$seed" | tee "$OUT/chain-results.txt"
