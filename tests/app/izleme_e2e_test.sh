#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real station under Xvfb with the [Izleme] section on: barcodes typed as a scanner types them, a
# database server stopped and started again under it, then SIGTERM. Checks the journal lines (priority
# prefixes, the connection's story, never the password), the not-found list and the metrics file. With
# [Sorvelin] cevrimdisi=E, a product read before shows while the server is away, and again after a restart
# of the station without its server.
#   izleme_e2e_test.sh SOURCE_DIR EXECUTABLE
# A server of its own, so stopping it disturbs no other test. With SORVELIN_E2E_KEEP=<folder>, the
# journal, the list and the metrics file of the run are copied there.
set -euo pipefail
SRC=$1
BIN=$2
: "${SORVELIN_TEST_FB_DIR:?}"

WORK=$(mktemp -d "$SORVELIN_TEST_FB_DIR/izleme.XXXXXX")
STATION_PID=
XVFB_PID=
cleanup() {
  [ -n "$STATION_PID" ] && kill "$STATION_PID" 2>/dev/null || true
  "$SRC/scripts/fbserver.sh" stop "$WORK/fb" >/dev/null 2>&1 || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

. "$SRC/tests/app/lib.sh"
fail() { echo "FAIL: $*" >&2; [ -f "$WORK/station.log" ] && sed 's/^/  | /' "$WORK/station.log" >&2; xvfb_report >&2; exit 1; }

. "$SRC/scripts/lib/xdisplay.sh"

# --- a server and a shop of our own; a password that shows up nowhere else
PASSWORD="izl-$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')"
read -r PORT _ < <("$SRC/scripts/fbserver.sh" start "$WORK/fb" "$PASSWORD") || fail "no database server"
DATA="$WORK/data"; mkdir -p "$DATA"
# lib.sh's helpers, pointed at this test's own server.
export SORVELIN_TEST_FB_PORT=$PORT SORVELIN_TEST_FB_PASSWORD=$PASSWORD
HOST=127.0.0.1
make_one_product_shop "$SRC" "$DATA" || fail "could not create the shop database"
make_firms_db "$DATA" || fail "could not create FIRMALAR.FDB"

start_xvfb "$WORK" || fail "no display"

STATION="$WORK/station"; mkdir -p "$STATION" "$WORK/state" "$WORK/textfile"
cp "$BIN" "$STATION/sorvelin"
METRICS="$WORK/textfile/sorvelin.prom"
LIST="$WORK/state/sorvelin/bulunamayanlar.csv"
printf '[DatabaseName]\r\nserver=127.0.0.1\r\nport=%s\r\ndatayolu=%s\r\nveritabaniadi=FIRMA1\r\npassword=%s\r\n' \
  "$PORT" "$DATA" "$PASSWORD" >"$STATION/dvayarlar.ini"
printf '[Izleme]\r\nbulunamayanlar=E\r\nmetrikdosyasi=%s\r\nistasyon=Şube 3 "Kasa"\r\n' "$METRICS" >>"$STATION/dvayarlar.ini"
printf '[Sorvelin]\r\ncevrimdisi=E\r\n' >>"$STATION/dvayarlar.ini"
LAST_KNOWN="$WORK/state/sorvelin/son-bilinen-fiyatlar.jsonl"

# Standard error goes to a file that JOURNAL_STREAM names, as systemd hands a unit its journal stream.
LOG="$WORK/station.log"
: >"$LOG"
JOURNAL_STREAM=$(stat -c '%d:%i' "$LOG") XDG_STATE_HOME="$WORK/state" "${EMU[@]}" "$STATION/sorvelin" 2>"$LOG" >/dev/null &
STATION_PID=$!

windows() { xdotool search --all --pid "$STATION_PID" --class TfrMainForm 2>/dev/null | while read -r w; do
  xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w"; done; }
has_window() { [ -n "$(windows)" ]; }
logged() { grep -q -- "$1" "$LOG"; }
wait_for 60 has_window || fail "the station shows no window"
WIN=$(windows | head -n1)
is_product_view() { window_is_light "$WIN"; }
is_idle_view() { window_is_dark "$WIN"; }
# From stdin, so a code that starts with "-" is not taken for an option.
scan() { printf "%s" "$1" | xdotool type --delay 5 --file -; xdotool key --delay 5 Return; }
FOUND=8690000000011
# Each scan shows the view the one before did not, so every lookup is seen to have ended.
found() { scan "$FOUND"; wait_for 20 is_product_view || fail "found barcode $FOUND did not show the product"; }
unknown() { scan "$1"; wait_for 20 is_idle_view || fail "unknown barcode $1 did not return to the idle view"; }

wait_for 60 logged "Veritabanına bağlanıldı: 127.0.0.1/$PORT:$DATA/FIRMA1.FDB" || fail "no connect line"
xdotool windowactivate --sync "$WIN" 2>/dev/null || xdotool windowfocus --sync "$WIN"
wait_for 30 is_idle_view || fail "the station does not start idle"
# A metrics file is there from the start.
wait_for 10 test -s "$METRICS" || fail "no metrics file at start"

found; unknown "=1+2"
found; unknown 0000000
found; unknown "@SUM"
found; unknown "-5"
found; unknown "+90"
found; unknown 0000000
echo "ok - found and unknown barcodes scanned"

# --- the server goes away under the connected station, scans meet it, then it comes back
"$SRC/scripts/fbserver.sh" stop "$WORK/fb"
# A code the server said it does not know has no last known price: the band over the idle view.
scan 0000000
wait_for 30 logged "Veritabanı bağlantısı koptu" || fail "no line for the lost connection"
# A product it showed before is shown as last read, with the band.
scan "$FOUND"
wait_for 30 is_product_view || fail "the last known price of $FOUND did not show while the server was away"
echo "ok - with the server away a product read before shows its last known price"
"$SRC/scripts/fbserver.sh" restart "$WORK/fb" >/dev/null || fail "the server did not start again"
wait_for 60 logged "Veritabanı bağlantısı yeniden kuruldu" || fail "no line for the reconnect"
unknown 0000000; found
echo "ok - a server restart under the station is logged as a loss and a reconnect"

kill -TERM "$STATION_PID"
set +e; wait "$STATION_PID"; rc=$?; set -e
STATION_PID=
[ "$rc" -eq 0 ] || fail "SIGTERM ended the station with $rc"

# --- the journal
grep -qF -- "$PASSWORD" "$LOG" && fail "the password is in the station's output"
bad=$(grep -vE '^<[0-7]>' "$LOG" || true)
[ -z "$bad" ] || fail "lines without a journal priority prefix: $bad"
for line in "^<6>sorvelin.app: Sorvelin .* başlıyor; ayar dosyası $STATION/dvayarlar.ini$" \
            "^<6>sorvelin.db: Veritabanına bağlanıldı: " \
            "^<4>sorvelin.db: Veritabanı bağlantısı koptu: Veritabanı hatası -?[0-9]+: " \
            "^<6>sorvelin.db: Veritabanı bağlantısı yeniden kuruldu: .* \([0-9]+[.,]?[0-9]* sn sonra\)" \
            "^<6>sorvelin.app: Sorvelin duruyor"; do
  grep -qE -- "$line" "$LOG" || fail "no journal line matching: $line"
done
[ "$(grep -c "$FOUND" "$LOG" || true)" -eq 0 ] || fail "a successful scan was logged"
echo "ok - the journal tells start, connect, loss, reconnect and stop, with priorities and no password"

# --- the not-found list
[ -f "$LIST" ] || fail "no not-found list at $LIST"
[ "$(head -c 3 "$LIST" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "the list does not start with a BOM"
grep -qF -- "$PASSWORD" "$LIST" && fail "the password is in the not-found list"
tail -c +4 "$LIST" | tr -d '\r' >"$WORK/list.txt"
D='[0-9]{2}\.[0-9]{2}\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}'
[ "$(head -n1 "$WORK/list.txt")" = "Barkod;Adet;İlk görülme;Son görülme" ] || fail "list header: $(head -n1 "$WORK/list.txt")"
# Newest first; every code a text formula, so a spreadsheet keeps the zeros and runs none of them.
sed -n '2,$p' "$WORK/list.txt" | cut -d';' -f1,2 >"$WORK/codes.txt"
printf '%s\n' '="0000000";3' '="+90";1' '="-5";1' '="@SUM";1' '="=1+2";1' | diff - "$WORK/codes.txt" >&2 ||
  fail "the list's codes and counts differ from the scans"
[ "$(sed -n '2,$p' "$WORK/list.txt" | grep -cvE "^[^;]+;[0-9]+;$D;$D\$")" -eq 0 ] || fail "a list row is not code;count;date;date"
# The workbook beside it, for a double click: the same codes, as the sheet's own string cells.
BOOK="${LIST%.csv}.xlsx"
[ -f "$BOOK" ] || fail "no workbook at $BOOK"
[ "$(stat -c %a "$BOOK")" = 600 ] || fail "the workbook's mode is $(stat -c %a "$BOOK"), not 600"
unzip -p "$BOOK" xl/worksheets/sheet1.xml | grep -oE '<c r="A[0-9]+"[^>]*t="inlineStr"><is><t>[^<]*</t>' |
  sed -E 's/.*<t>//; s/<\/t>$//' >"$WORK/book-codes.txt" || true
printf '%s\n' Barkod 0000000 +90 -5 @SUM =1+2 | diff - "$WORK/book-codes.txt" >&2 ||
  fail "the workbook's codes differ from the list's"
! logged "Excel dosyası" || fail "the workbook's write was reported as failed: $(grep "Excel dosyası" "$LOG")"
echo "ok - the not-found list has a BOM, ';' fields, codes as text formulas, newest first, and its workbook beside it"

# --- the metrics file
grep -qF -- "$PASSWORD" "$METRICS" && fail "the password is in the metrics file"
if command -v promtool >/dev/null; then
  promtool check metrics <"$METRICS" || fail "promtool refuses the metrics file"
  echo "ok - promtool accepts the metrics file"
else
  echo "SKIP: promtool is not installed (Debian package prometheus); the format check did not run"
fi
L='istasyon="Şube 3 \"Kasa\""'
expect_metric() { grep -qxF -- "$1" "$METRICS" || fail "no metrics line '$1' in: $(cat "$METRICS")"; }
expect_metric "sorvelin_up{$L} 0"
expect_metric "sorvelin_connected{$L} 1"
expect_metric "sorvelin_scans_total{result=\"found\",$L} 7"
expect_metric "sorvelin_scans_total{result=\"not_found\",$L} 7"
expect_metric "sorvelin_reconnects_total{$L} 1"
expect_metric "sorvelin_lookup_duration_seconds_count{$L} 16"
expect_metric "sorvelin_scans_total{result=\"error\",$L} 1"
expect_metric "sorvelin_scans_total{result=\"last_known\",$L} 1"
grep -F "sorvelin_build_info{version=\"" "$METRICS" | grep -qE "^sorvelin_build_info\{version=\"[0-9.]+\",.* 1\$" ||
  fail "no build info"
grep -F "sorvelin_start_time_seconds{$L} " "$METRICS" | grep -qE ' [0-9.e+]+$' || fail "no start time"
echo "ok - the metrics file counts the scans, the reconnect and the stop"

# --- the last known prices: kept in the state folder, without the connection, and read after a restart
# of the station while its server is away (in kiosk mode, where a failed opening is a band, not a box)
[ -f "$LAST_KNOWN" ] || fail "no last known prices at $LAST_KNOWN"
[ "$(stat -c %a "$LAST_KNOWN")" = 600 ] || fail "the last known prices' mode is $(stat -c %a "$LAST_KNOWN"), not 600"
grep -qF -- "$FOUND" "$LAST_KNOWN" || fail "$FOUND is not among the last known prices"
for setting in "$PASSWORD" "$DATA" "$HOST"; do
  grep -qF -- "$setting" "$LAST_KNOWN" && fail "the last known prices hold a connection setting"
done
"$SRC/scripts/fbserver.sh" stop "$WORK/fb"
LOG="$WORK/station-again.log"
XDG_STATE_HOME="$WORK/state" "${EMU[@]}" "$STATION/sorvelin" --tamekran 2>"$LOG" >/dev/null &
STATION_PID=$!
wait_for 60 has_window || fail "the station shows no window after its restart"
WIN=$(windows | head -n1)
wait_for 60 logged "Veritabanı hatası" || fail "the station without its server did not say so"
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
wait_for 30 is_idle_view || fail "the restarted station does not start idle"
scan "$FOUND"
wait_for 30 is_product_view || fail "the restarted station did not show the last known price of $FOUND"
logged "Son bilinen fiyatlar: 1 ürün" || fail "the restarted station did not read its last known prices"
kill -TERM "$STATION_PID"
set +e; wait "$STATION_PID"; rc=$?; set -e
STATION_PID=
[ "$rc" -eq 0 ] || fail "SIGTERM ended the restarted station with $rc"
echo "ok - the last known prices are kept without the connection and shown after a restart without the server"

if [ -n "${SORVELIN_E2E_KEEP:-}" ]; then
  mkdir -p "$SORVELIN_E2E_KEEP"
  cp "$LOG" "$SORVELIN_E2E_KEEP/journal.txt"
  cp "$LIST" "$SORVELIN_E2E_KEEP/bulunamayanlar.csv"
  cp "$BOOK" "$SORVELIN_E2E_KEEP/bulunamayanlar.xlsx"
  cp "$METRICS" "$SORVELIN_E2E_KEEP/sorvelin.prom"
fi
echo "izleme e2e: 7 passed, 0 failed"
