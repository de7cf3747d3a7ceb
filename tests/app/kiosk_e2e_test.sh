#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Kiosk mode on real X screens: the window covers each screen exactly (0,0 and the screen's size, no
# scale factor) without a frame, the countdown still runs, and the product's price is drawn at least as
# tall as each screen asks for; with [Sorvelin] birimfiyat=E the unit price of the name's "5 kg" is drawn
# under it without making it smaller, and without the key nothing is. The product's picture, named by its
# card's ID in [Ekran] urunresimleri, shows beside the price on a landscape screen and above it on a
# portrait one; the designed window shows none.
#   kiosk_e2e_test.sh SOURCE_DIR EXECUTABLE
# Reads the private server from SORVELIN_TEST_FB_HOST/PORT/PASSWORD/DIR, as the other tests do.
set -euo pipefail
SRC=$1
BIN=$2
: "${SORVELIN_TEST_FB_PORT:?}" "${SORVELIN_TEST_FB_PASSWORD:?}" "${SORVELIN_TEST_FB_DIR:?}"

WORK=$(mktemp -d "$SORVELIN_TEST_FB_DIR/kiosk.XXXXXX")
STATION_PID=
XVFB_PID=
# A station that does not end with 0 on SIGTERM fails the test, with its log: a silent exit said nothing.
stop_all() {
  local status=0
  if [ -n "$STATION_PID" ] && kill "$STATION_PID" 2>/dev/null; then
    wait "$STATION_PID" 2>/dev/null || status=$?
  fi
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  STATION_PID= XVFB_PID=
  if [ "$status" -ne 0 ]; then
    echo "FAIL: the station ended with $status on SIGTERM" >&2
    [ -n "${KIOSK_LOG:-}" ] && [ -f "$KIOSK_LOG" ] && sed 's/^/  | /' "$KIOSK_LOG" | tail -60 >&2
    return 1
  fi
  return 0
}
trap 'stop_all || true; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; xvfb_report >&2; sanitizer_report >&2; exit 1; }

. "$SRC/scripts/lib/xdisplay.sh"

DATA="$WORK/data"; mkdir -p "$DATA"
. "$SRC/tests/app/lib.sh"
make_shop "$SRC" "$DATA/FIRMA1.FDB" <<'SQL' || fail "could not create the shop database"
INSERT INTO STOKKART (ID, URUNADI, BIRIM, DOVIZ, SATISFIYATI) VALUES (1, 'Şeker 5 kg', 'PAKET', 1, 99.9);
INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (1, '8690000000028', 1);
COMMIT;
SQL

station() { # folder, extra settings
  mkdir -p "$1"
  cp "$BIN" "$1/sorvelin"
  printf '[DatabaseName]\r\nserver=%s\r\nport=%s\r\ndatayolu=%s\r\nveritabaniadi=FIRMA1\r\npassword=%s\r\n%s' \
    "$HOST" "$SORVELIN_TEST_FB_PORT" "$DATA" "$SORVELIN_TEST_FB_PASSWORD" "$2" >"$1/dvayarlar.ini"
}
station "$WORK/window" $'[Ekran]\r\nurunresimleri=urunler\r\n'
station "$WORK/kiosk" $'[Ekran]\r\ntamekran=E\r\nbulunamadi=E\r\nurunresimleri=urunler\r\n[Sorvelin]\r\nbirimfiyat=E\r\n'
# Card 1's picture, in a colour nothing else on the screen has.
PICTURE='rgb(0,128,128)'
for s in window kiosk; do
  mkdir -p "$WORK/$s/urunler"
  convert -size 300x400 "xc:$PICTURE" "$WORK/$s/urunler/1.png" || fail "could not make the product's picture"
done

main_window() { xdotool search --class TfrMainForm 2>/dev/null | while read -r w; do
  xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$w"; done | head -n1 | grep .; }
countdown_running() { xdotool getwindowname "$(main_window)" 2>/dev/null | grep -Eq '^1?[0-9]$'; }
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
  /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'; }
# Black pixels in a band under the price's figures, as tall as they are: the unit price's line (black
# text; the price is maroon, the status bar lies lower).
ink_under_price() {
  local box w h y
  box=$(convert "$1" -fill white +opaque 'rgb(128,0,0)' -format '%@' info:) || return 1
  h=${box#*x}; h=${h%%+*}; y=${box##*+}
  w=$(convert "$1" -format '%w' info:) || return 1
  convert "$1" -crop "${w}x${h}+0+$((y + h))" +repage -fill white +opaque black \
    -format '%[fx:round((1-mean)*w*h)]' info:
}
# Where a colour is drawn: "left top right bottom", or nothing when it is not.
drawn_box() { convert "$1" -fill white +opaque "$2" -trim -format '%w %h %X %Y' info: 2>/dev/null |
  awk '$1 > 1 && $2 > 1 { printf "%d %d %d %d\n", $3, $4, $3 + $1 - 1, $4 + $2 - 1 }'; }
picture_drawn() { import -window root "$1" 2>/dev/null && [ -n "$(drawn_box "$1" "$PICTURE")" ]; }

run() { # folder, screen size, shot, arguments
  rm -f "$WORK/display"
  start_xvfb "$WORK" "$2" || fail "no display of $2"
  KIOSK_LOG="$1.log"
  "${EMU[@]}" "$1/sorvelin" "${@:4}" >"$KIOSK_LOG" 2>&1 &
  STATION_PID=$!
  wait_for 30 main_window || fail "no window on $2; see $(cat "$1.log")"
  wait_for 30 countdown_running || fail "the countdown does not run on $2: $(cat "$1.log")"
  WIN=$(main_window)
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
  xdotool type --delay 20 8690000000028 || fail "could not type on $2"
  xdotool key Return || fail "could not press Enter on $2"
  wait_for 30 price_drawn "$3" || fail "no price drawn on $2"
}
price_drawn() { import -window root "$1" 2>/dev/null && [ "$(price_height "$1")" -gt 20 ]; }

run "$WORK/window" 1920x1080 "$WORK/window.png"
reference=$(price_height "$WORK/window.png")
[ -z "$(drawn_box "$WORK/window.png" "$PICTURE")" ] || fail "the designed window drew the product's picture"
stop_all

# The settings file asks for kiosk mode on landscape screens; the package's --tamekran on the portrait one.
# Least drawn height of the price on each screen (the window draws it about 70 px tall).
for case in 800x480:60 1366x768:110 1920x1080:150 1080x1920:150; do
  size=${case%:*} least=${case#*:}
  if [ "$size" = 1080x1920 ]; then
    run "$WORK/window" "$size" "$WORK/kiosk-$size.png" --tamekran
  else
    run "$WORK/kiosk" "$size" "$WORK/kiosk-$size.png"
  fi
  read -r x y w h < <(geometry "$WIN")
  sw=${size%x*} sh=${size#*x}
  [ "$x" -eq 0 ] && [ "$y" -eq 0 ] && [ "$w" -eq "$sw" ] && [ "$h" -eq "$sh" ] ||
    fail "the window on $size is ${w}x${h}+${x}+${y}"
  height=$(price_height "$WORK/kiosk-$size.png")
  [ "$height" -ge "$least" ] ||
    fail "price ${height} px tall on $size, at least $least wanted; the station said: $(cat "$KIOSK_LOG")"
  # 99,90 TL for 5 kg: "Birim fiyat: 19,98 TL/KG" under the price, where the settings ask for it.
  ink=$(ink_under_price "$WORK/kiosk-$size.png")
  if [ "$size" = 1080x1920 ]; then
    [ "$ink" -eq 0 ] || fail "something drawn under the price on $size without birimfiyat ($ink px)"
  else
    [ "$ink" -gt 100 ] || fail "no unit price under the price on $size ($ink px)"
  fi
  echo "$size: window ${w}x${h}+${x}+${y}, price ${height} px tall (window ${reference} px)," \
    "${ink} px under it"
  # The price first, the picture when read: beside the price, or above it on the portrait screen.
  wait_for 30 picture_drawn "$WORK/picture-$size.png" || fail "no product picture on $size: $(cat "$KIOSK_LOG")"
  read -r pl pt pr pb < <(drawn_box "$WORK/picture-$size.png" "$PICTURE")
  read -r ql qt qr qb < <(drawn_box "$WORK/picture-$size.png" 'rgb(128,0,0)')
  if [ "$sw" -gt "$sh" ]; then
    [ "$pl" -gt "$qr" ] || fail "the picture ($pl-$pr) is not beside the price ($ql-$qr) on $size"
  else
    [ "$pb" -lt "$qt" ] || fail "the picture ($pt-$pb) is not above the price ($qt-$qb) on $size"
  fi
  height=$(price_height "$WORK/picture-$size.png")
  [ "$height" -ge "$least" ] || fail "price ${height} px tall beside the picture on $size, at least $least wanted"
  echo "$size: picture at $pl,$pt-$pr,$pb, price at $ql,$qt-$qr,$qb"
  # A stop from the system ends it cleanly.
  kill -TERM "$STATION_PID"
  wait "$STATION_PID" || fail "the kiosk station on $size did not exit cleanly on SIGTERM"
  STATION_PID=
  stop_all
done
echo "kiosk e2e passed"
