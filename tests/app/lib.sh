# SPDX-License-Identifier: MIT
# Shared by the end-to-end scripts: the private server's shop databases, made with isql.
# Needs SORVELIN_TEST_FB_PORT and SORVELIN_TEST_FB_PASSWORD; HOST defaults to 127.0.0.1.
HOST=${SORVELIN_TEST_FB_HOST:-127.0.0.1}

# A cross build's station runs through the emulator its test run names (SORVELIN_TEST_EMULATOR, set by
# CTest); natively EMU is empty and the station starts by itself.
read -ra EMU <<<"${SORVELIN_TEST_EMULATOR:-}"

# The password goes through the environment, not the process list.
isql() { ISC_USER=SYSDBA ISC_PASSWORD="$SORVELIN_TEST_FB_PASSWORD" isql-fb -q -ch UTF8 "$@"; }

# make_shop SOURCE_DIR FILE: creates the shop database FILE with the shop's tables and runs the SQL read
# from standard input in it (end it with COMMIT).
make_shop() {
  local sql
  sql=$(mktemp "${TMPDIR:-/tmp}/shop.XXXXXX.sql")
  {
    echo "CREATE DATABASE '$HOST/$SORVELIN_TEST_FB_PORT:$2' DEFAULT CHARACTER SET UTF8;"
    grep -v '^--' "$1/tools/shop-schema.sql"
    echo "COMMIT;"
    cat
  } >"$sql"
  isql -i "$sql"
  local rc=$?
  rm -f "$sql"
  return $rc
}

# make_one_product_shop SOURCE_DIR FOLDER: FIRMA1.FDB in FOLDER with one product, 'Çay 1 kg' at 1234,50
# under barcode 8690000000011.
make_one_product_shop() {
  make_shop "$1" "$2/FIRMA1.FDB" <<'SQL'
INSERT INTO STOKKART (ID, URUNADI, BIRIM, DOVIZ, SATISFIYATI) VALUES (1, 'Çay 1 kg', 'ADET', 1, 1234.5);
INSERT INTO W_BARKOD (ID, BARKOD, STOKID) VALUES (1, '8690000000011', 1);
COMMIT;
SQL
}

# make_firms_db FOLDER: an empty FIRMALAR.FDB in FOLDER, beside the shop's database.
make_firms_db() {
  local sql
  sql=$(mktemp "${TMPDIR:-/tmp}/firms.XXXXXX.sql")
  echo "CREATE DATABASE '$HOST/$SORVELIN_TEST_FB_PORT:$1/FIRMALAR.FDB'; COMMIT;" >"$sql"
  isql -i "$sql"
  local rc=$?
  rm -f "$sql"
  return $rc
}

# e2e_begin NAME: a work folder under the test server's folder; at exit every process in PIDS and the
# Xvfb that start_xvfb started are stopped and the folder goes.
e2e_begin() {
  WORK=$(mktemp -d "$SORVELIN_TEST_FB_DIR/$1.XXXXXX")
  PIDS=()
  XVFB_PID=
  trap e2e_cleanup EXIT
}
e2e_cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}

# The brightness (0-255) of the middle of window $1 as the screen shows it, read by the project's own
# one-pixel reader (SORVELIN_TEST_PIXEL, set by CTest): the product view is light, the idle picture dark.
window_brightness() { "${EMU[@]}" "${SORVELIN_TEST_PIXEL:?}" "$1" 2>/dev/null; }
window_is_light() { local b; b=$(window_brightness "$1") && [ "$b" -gt 150 ]; }
window_is_dark() { local b; b=$(window_brightness "$1") && [ "$b" -lt 100 ]; }

# Height in screen pixels of what screenshot $1 shows in the price colour: the main price's figures.
price_height() { convert "$1" -fill white +opaque 'rgb(128,0,0)' -trim -format '%h' info:; }

fail() {
  echo "FAIL: $*" >&2
  declare -F xvfb_report >/dev/null && xvfb_report >&2
  sanitizer_report >&2
  exit 1
}
# A sanitizer's words in a station's log reach the test's output, so the runner can tell its checker's
# own crash from a fault and a fault is read without the log.
sanitizer_report() {
  [ -n "${WORK:-}" ] && [ -d "$WORK" ] || return 0
  local file
  grep -rlas 'Sanitizer' "$WORK" --include='*.log' | while read -r file; do
    echo "--- ${file#"$WORK"/}"
    grep -a -A40 'Sanitizer' "$file" | head -n 200
  done
}
