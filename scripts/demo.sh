#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A station working in one command: installs what is missing, builds, starts a private Firebird server on
# loopback, makes a demo shop, lays out a station folder and starts the station on it.
#
#   scripts/demo.sh                 on $DISPLAY when there is one; otherwise headless as below
#   scripts/demo.sh --headless [DIR] under Xvfb: scans a few demo barcodes as a scanner would and saves
#                                   screenshots into DIR (default demo-output/), then stops everything
#   --products N                    size of the demo shop (default 5000)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
. "$ROOT/scripts/lib/xdisplay.sh"

HEADLESS=0
OUT="$ROOT/demo-output"
PRODUCTS=5000
while [ $# -gt 0 ]; do
  case $1 in
    --headless) HEADLESS=1; if [ $# -ge 2 ] && [ "${2#-}" = "$2" ]; then OUT=$2; shift; fi; shift ;;
    --products) PRODUCTS=${2:?--products needs a number}; shift 2 ;;
    -h|--help) sed -n '3,10p' "$0"; exit 0 ;;
    *) echo "demo.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ $HEADLESS -eq 0 ] && ! { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
  [ -n "${DISPLAY:-}" ] && echo "No X display reachable at $DISPLAY: running headless."
  HEADLESS=1
fi
mkdir -p "$OUT"; OUT=$(cd "$OUT" && pwd)

"$ROOT/scripts/deps.sh"

# A folder of its own: the demo wants debug information, and build/ keeps the build type cpack packages.
echo "== Building"
cmake -S "$ROOT" -B "$ROOT/build-demo" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build-demo" --target sorvelin -j "$(nproc)"

DEMO="$ROOT/.cache/demo"
FB_DIR="$DEMO/firebird"
DATA="$DEMO/data"
STATION="$DEMO/station"
PIDS=()
XVFB_PID=
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  "$ROOT/scripts/fbserver.sh" stop "$FB_DIR" || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== Starting a private Firebird server"
read -r PORT _ < <("$ROOT/scripts/fbserver.sh" start "$FB_DIR")
echo "   on 127.0.0.1:$PORT (folder $FB_DIR)"

mkdir -p "$DATA"
if [ ! -f "$DATA/FIRMA1.FDB" ] || ! grep -q "Terazi etiketi" "$DATA/demo-barcodes.txt" 2>/dev/null || [ "$(cat "$DATA/products" 2>/dev/null)" != "$PRODUCTS" ]; then
  echo "== Making a demo shop of $PRODUCTS products"
  "$ROOT/tools/make-shop-db" --server 127.0.0.1 --port "$PORT" --password-file "$FB_DIR/password" \
    --folder "$DATA" --products "$PRODUCTS" --seed 1 --force >"$DEMO/make-shop-db.log"
  echo "$PRODUCTS" >"$DATA/products"
fi

echo "== Laying out the station in $STATION"
mkdir -p "$STATION"
cp "$ROOT/build-demo/sorvelin" "$STATION/sorvelin"
cp "$ROOT/packaging/cxTurkce.ini" "$STATION/cxTurkce.ini"
(umask 077
 printf '[DatabaseName]\r\nserver=127.0.0.1\r\nport=%s\r\ndatayolu=%s\r\nveritabaniadi=FIRMA1\r\nusername=SYSDBA\r\npassword=%s\r\n' \
   "$PORT" "$DATA" "$(cat "$FB_DIR/password")" >"$STATION/dvayarlar.ini"
 printf '[OndalikHane]\r\nfiyathanesi=2\r\n' >>"$STATION/dvayarlar.ini"
 # The demo shop's list price 4 ("Kampanya") is its campaign price: below the sales price it shows as a discount.
 printf '[Sorvelin]\r\nindirimfiyati=4\r\n' >>"$STATION/dvayarlar.ini"
 # The demo shop's scales: weight labels 28, price labels 29, product number after the prefix.
 printf '[Terazi]\r\nagirlikonekleri=28\r\ntutaronekleri=29\r\n' >>"$STATION/dvayarlar.ini"
 # What customers could not find, and the metrics a chain would read, kept in the demo's own state folder.
 printf '[Izleme]\r\nbulunamayanlar=E\r\nmetrikdosyasi=sorvelin.prom\r\nistasyon=demo\r\n' >>"$STATION/dvayarlar.ini")
export XDG_STATE_HOME="$DEMO/state"

mapfile -t BARCODES < <(cut -f1 "$DATA/demo-barcodes.txt")
print_barcodes() {
  echo "Demo barcodes to try (type them and Enter, as a scanner would):"
  sed 's/^/  /; s/\t/  /' "$DATA/demo-barcodes.txt"
}

if [ $HEADLESS -eq 0 ]; then
  print_barcodes
  echo "Settings: Ctrl+Alt+A. Close the window (or Ctrl+C here) to stop the demo."
  echo "Not-found list and metrics: $XDG_STATE_HOME/sorvelin/ (written at least once a minute and at exit)"
  # In the background, so a signal to this script ends the station and the server with it.
  "$STATION/sorvelin" &
  PIDS+=($!)
  wait "$!" || true
  exit 0
fi

# ---- headless: a display of our own, a scanner typed by xdotool, screenshots
fail() { echo "demo.sh: $*" >&2; exit 1; }
station_window() { xdotool search --class TfrMainForm 2>/dev/null | while read -r w; do
  xwininfo -id "$w" 2>/dev/null | grep -q 'IsViewable' && echo "$w"; done | head -n1 | grep .; }
countdown_running() { xdotool getwindowname "$(station_window)" 2>/dev/null | grep -Eq '^[0-9]+$'; }
# Starts the station of folder $1 on a display of size $2, its output in $DEMO/$3.log, and waits until it is ready.
run_station() {
  rm -f "$DEMO/display"
  start_xvfb "$DEMO" "$2" || fail "no display for the $3 run"
  "$1/sorvelin" >"$DEMO/$3.log" 2>&1 &
  PIDS+=($!)
  wait_for 20 station_window || fail "the station showed no window; see $DEMO/$3.log"
  WIN=$(station_window)
  # Ready once the idle countdown has started (the title turns into the seconds left).
  wait_for 20 countdown_running || fail "the station did not get ready; see $DEMO/$3.log"
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
}
end_station() {
  kill "${PIDS[@]}" 2>/dev/null || true; wait "${PIDS[@]}" 2>/dev/null || true; PIDS=()
  kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; XVFB_PID=
}
run_station "$STATION" 1280x720 station

shot() { import -window "$WIN" "$OUT/$1.png"; echo "   $OUT/$1.png"; }
scan() { xdotool type --delay 10 "$1"; xdotool key Return; }
# What the window shows, in SNAP, and a hash of its picture (file $1, default SNAP) down to $2 % of its height:
# by default all above the status bar, whose clock ticks every second.
SNAP="$DEMO/snap.png"
snap() { import -window "$WIN" "$SNAP" 2>/dev/null; }
view_hash() { convert "${1:-$SNAP}" -gravity North -crop "100%x${2:-95}%+0+0" +repage -format '%#' info:; }
LAST_HASH=
changed() { snap && [ "$(view_hash)" != "$1" ]; }
# Still: the same as at the call before (wait_for calls it again and again).
still() { local h; snap && h=$(view_hash) && [ "$h" = "$LAST_HASH" ] && return 0; LAST_HASH=$h; return 1; }
# Scans a code and waits until the window shows something else and holds still; a product's picture is
# read off the window's thread and comes a moment after its prices.
scan_and_wait() {
  local before; snap; before=$(view_hash)
  scan "$1"
  wait_for 20 changed "$before" || fail "the window did not change after scanning $1"
  LAST_HASH=; wait_for 20 still || fail "the window did not settle after scanning $1"
}

echo "== Screenshots"
shot idle
NAMES=(several-prices over-1000 dollar euro own-unit-and-price)
for i in "${!NAMES[@]}"; do
  [ -n "${BARCODES[$i]:-}" ] || continue
  scan_and_wait "${BARCODES[$i]}"
  shot "product-${NAMES[$i]}"
done
# Scale labels, found by what the list says of them.
for kind in "ağırlık:weighed" "tutar:price-label"; do
  label=$(awk -F'\t' -v k="Terazi etiketi, ${kind%%:*}:" 'index($2, k) == 1 { print $1; exit }' "$DATA/demo-barcodes.txt")
  [ -n "$label" ] || continue
  scan_and_wait "$label"
  shot "product-${kind#*:}"
done
end_station

# ---- kiosk mode: full screen from a 7-inch panel to a portrait monitor, campaign pictures, not found
PICTURES="$DEMO/pictures"
mkdir -p "$PICTURES"
campaign() { # file, background, headline, second line
  [ -f "$PICTURES/$1" ] || convert -size 1920x1080 "gradient:$2" -gravity center -fill white \
    -font DejaVu-Sans-Bold -pointsize 120 -annotate +0-120 "$3" -pointsize 70 -annotate +0+90 "$4" "$PICTURES/$1"
}
campaign 01-haftanin-firsatlari.png '#b31217-#e52d27' 'Haftanın Fırsatları' 'Tüm peynirlerde %%20 indirim'
campaign 02-taze-meyve.jpg '#1d6b2a-#56ab2f' 'Taze Meyve Sebze' 'Her sabah tarladan rafa'
KIOSK="$DEMO/kiosk-station"
WEIGHED=$(awk -F'\t' 'index($2, "Terazi etiketi, ağırlık:") == 1 { print $1; exit }' "$DATA/demo-barcodes.txt")
rm -rf "$KIOSK"; cp -a "$STATION" "$KIOSK"
printf '[Ekran]\r\ntamekran=E\r\nresimklasoru=%s\r\nresimsuresi=8\r\nbulunamadi=E\r\n' "$PICTURES" >>"$KIOSK/dvayarlar.ini"
for size in 800x480 1366x768 1920x1080 1080x1920; do
  run_station "$KIOSK" "$size" "kiosk-$size"
  sleep 1
  [ "$size" = 1920x1080 ] && shot "kiosk-$size-campaign"
  scan_and_wait "${BARCODES[0]}"
  shot "kiosk-$size-product"
  if [ "$size" = 1080x1920 ]; then scan_and_wait 0000000000000; shot "kiosk-$size-not-found"; fi
  if [ "$size" = 1920x1080 ] && [ -n "$WEIGHED" ]; then scan_and_wait "$WEIGHED"; shot "kiosk-$size-weighed"; fi
  end_station
done

# ---- kiosk mode with a product's picture, its unit price, and its last known price while the server is away
# The demo's first product ends with its quantity ("Ovaköy Eski Kaşar Peyniri 700 g"): its package, drawn here.
PRODUCT_PICTURES="$DEMO/product-pictures"
mkdir -p "$PRODUCT_PICTURES"
NAME=$(awk -F'\t' 'NR == 1 { sub(/^[^:]*: /, "", $2); sub(/ \([^)]*\) — .*/, "", $2); print $2 }' "$DATA/demo-barcodes.txt")
SIZE=$(awk '{ print $(NF - 1) " " $NF }' <<<"$NAME")
LABEL=$(awk '{ $NF = ""; $(NF - 1) = ""; sub(/ +$/, ""); sub(/ /, "\n"); print }' <<<"$NAME")
[[ $SIZE =~ ^[0-9]+([.,][0-9]+)?\ (g|kg|ml|L)$ ]] || fail "the demo's first product, $NAME, does not end with its quantity"
PACKAGE='#f2c14e'
convert -size 640x800 xc:white \
  -fill '#dcdcdc' -draw 'ellipse 330,650 260,34 0,360' \
  -fill '#f7d774' -draw 'polygon 90,220 200,120 570,120 460,220' \
  -fill '#d9a331' -draw 'polygon 460,220 570,120 570,540 460,640' \
  -fill "$PACKAGE" -draw 'polygon 90,220 460,220 460,640 90,640' \
  -fill '#1f5fa8' -draw 'polygon 90,300 460,300 460,530 90,530' \
  -fill '#17497f' -draw 'polygon 460,300 570,200 570,430 460,530' \
  -fill white -draw 'rectangle 90,316 460,322' -draw 'rectangle 90,508 460,514' \
  \( -size 340x170 -background none -fill white -font DejaVu-Sans-Bold -gravity center caption:"$LABEL" \) \
  -gravity NorthWest -geometry +105+330 -composite \
  \( -size 240x70 -background none -fill '#6b4508' -font DejaVu-Sans-Bold -gravity center caption:"$SIZE" \) \
  -gravity NorthWest -geometry +155+550 -composite \
  -strip "$PRODUCT_PICTURES/${BARCODES[0]}.png"
# How much of the window is in colour $1 (0 to 1); ImageMagick's fuzz allows for antialiasing and blending.
share_of() { convert "$SNAP" -alpha off -fuzz "${2:-0}%" -fill black +opaque "$1" -fill white -opaque "$1" \
  -colorspace Gray -format '%[fx:mean]' info:; }
more_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
shows_picture() { more_than "$(share_of "$PACKAGE")" 0.005; }
# The red band "Veritabanına ulaşılamıyor", rgba(150,0,0,230) over the view's light grey.
shows_band() { more_than "$(share_of 'rgb(159,24,24)' 6)" 0.02; }
# Its line "Son bilinen fiyat · 14:32" goes under the barcode's line and moves the name down: the top changes
# (a band alone, while the station waits for the server, would leave it as it was).
last_known_shown() { snap && shows_band && shows_picture && [ "$(view_hash "$SNAP" 25)" != "$TOP_BEFORE" ]; }
PICTURED="$DEMO/kiosk-picture-station"
rm -rf "$PICTURED"; cp -a "$KIOSK" "$PICTURED"
sed -i -e 's|^\[Sorvelin\]\r$|[Sorvelin]\r\nbirimfiyat=E\r\ncevrimdisi=E\r|' \
  -e "s|^\\[Ekran\\]\\r\$|[Ekran]\\r\\nurunresimleri=$PRODUCT_PICTURES\\r|" "$PICTURED/dvayarlar.ini"
for size in 800x480 1920x1080; do
  run_station "$PICTURED" "$size" "kiosk-picture-$size"
  scan "${BARCODES[0]}"
  wait_for 20 eval 'snap && shows_picture' || fail "the product's picture did not show; see $DEMO/kiosk-picture-$size.log"
  LAST_HASH=; wait_for 20 still || fail "the window did not settle after the picture"
  shot "kiosk-picture-$size"
  TOP_BEFORE=$(view_hash "$OUT/kiosk-picture-$size.png" 25)
  # The server goes away; the same product again shows as last read, with the band.
  "$ROOT/scripts/fbserver.sh" stop "$FB_DIR"
  scan "${BARCODES[0]}"
  wait_for 30 last_known_shown || fail "the last known price did not show; see $DEMO/kiosk-picture-$size.log"
  LAST_HASH=; wait_for 20 still || fail "the window did not settle after the last known price"
  shot "kiosk-lastknown-$size"
  "$ROOT/scripts/fbserver.sh" restart "$FB_DIR" >/dev/null || fail "the private Firebird server did not start again"
  end_station
done

echo "Demo shop: $DATA ($PRODUCTS products); station folder: $STATION"
echo "Not-found list and metrics: $XDG_STATE_HOME/sorvelin/"
print_barcodes
