#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The demo shop generator against the private test server (SORVELIN_TEST_FB_HOST/PORT/PASSWORD/DIR): same
# seed, same rows; the station's queries find the demo barcodes; valid EAN-13s; the table shapes the station
# and the test schema expect; replacing, adding and refusing without losing data; the password kept off
# command lines.
set -uo pipefail

SRC=${1:?usage: make_shop_db_test.sh PROJECT_SOURCE_DIR}
: "${SORVELIN_TEST_FB_PORT:?the private Firebird server is not set up (scripts/fbserver.sh)}"
: "${SORVELIN_TEST_FB_PASSWORD:?}" "${SORVELIN_TEST_FB_DIR:?}"
HOST=${SORVELIN_TEST_FB_HOST:-127.0.0.1}
PORT=$SORVELIN_TEST_FB_PORT
TOOL="$SRC/tools/make-shop-db"
ISQL=$(command -v isql-fb) || { echo "isql-fb not found" >&2; exit 1; }
GFIX=$(command -v gfix) || { echo "gfix not found" >&2; exit 1; }

WORK=$(mktemp -d "$SORVELIN_TEST_FB_DIR/make-shop-db-test.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export ISC_USER=SYSDBA ISC_PASSWORD="$SORVELIN_TEST_FB_PASSWORD"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
expect() { # expect WHAT ACTUAL EXPECTED
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: got '$2', expected '$3'"; fi
}

# SQL from standard input; output without headings, surrounding blanks or empty lines.
sql() {
  { echo "SET HEADING OFF;"; cat; } | "$ISQL" -q -b -ch UTF8 "$HOST/$PORT:$1" 2>&1 |
    sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e '/^$/d'
}
generate() { # generate LOG ARGS...: runs the tool, keeps its output
  local log=$1; shift
  "$TOOL" --server "$HOST" --port "$PORT" "$@" >"$log" 2>&1
}
generated() { # generated LOG ARGS...: a run that must succeed, or the test stops here
  if ! generate "$@"; then
    echo "FAIL: make-shop-db ${*:2} failed:" >&2; cat "$1" >&2; exit 1
  fi
}
dump() { # all rows of the firm database's three tables, in key order
  sql "$1" <<'SQL'
SELECT * FROM STOKKART ORDER BY ID;
SELECT * FROM W_BARKOD ORDER BY ID;
SELECT * FROM SABITAYARLAR ORDER BY ID;
SQL
}

# ---- the same seed gives the same rows, another seed other rows; the password stays off command lines ------
mkdir -p "$WORK/a" "$WORK/b" "$WORK/c" "$WORK/bin"
generated "$WORK/a.log" --folder "$WORK/a" --products 200 --seed 7
generated "$WORK/b.log" --folder "$WORK/b" --products 200 --seed 7

# Seed 8 through --password-file, with isql-fb and gfix wrapped to record their command lines.
for tool in isql-fb gfix; do
  real=$ISQL; [ "$tool" = gfix ] && real=$GFIX
  printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/argv.log"\nexec "%s" "$@"\n' "$WORK" "$real" >"$WORK/bin/$tool"
  chmod +x "$WORK/bin/$tool"
done
(umask 077; printf '%s\n' "$SORVELIN_TEST_FB_PASSWORD" >"$WORK/password")
(unset ISC_PASSWORD; PATH="$WORK/bin:$PATH" generated "$WORK/c.log" --folder "$WORK/c" --products 200 --seed 8 \
  --password-file "$WORK/password") || exit 1
if [ -s "$WORK/argv.log" ] && ! grep -qF -- "$SORVELIN_TEST_FB_PASSWORD" "$WORK/argv.log"; then
  pass "the password is on no command line of isql-fb or gfix"
else
  fail "the password reached a command line, or the tools were not called: $(head -c 300 "$WORK/argv.log")"
fi

dump "$WORK/a/FIRMA1.FDB" >"$WORK/a.dump"
dump "$WORK/b/FIRMA1.FDB" >"$WORK/b.dump"
dump "$WORK/c/FIRMA1.FDB" >"$WORK/c.dump"
if [ "$(grep -c . "$WORK/a.dump")" -gt 200 ] && cmp -s "$WORK/a.dump" "$WORK/b.dump"; then
  pass "seed 7 twice: identical rows"
else
  fail "seed 7 twice: rows differ"; diff "$WORK/a.dump" "$WORK/b.dump" | head -n 20 >&2
fi
if cmp -s "$WORK/a/demo-barcodes.txt" "$WORK/b/demo-barcodes.txt"; then pass "seed 7 twice: same demo barcodes"
else fail "seed 7 twice: demo barcodes differ"; fi
if ! cmp -s "$WORK/a.dump" "$WORK/c.dump"; then pass "seed 8: other rows"; else fail "seed 8 gave seed 7's rows"; fi

A="$WORK/a/FIRMA1.FDB"

# ---- the databases' shape ------------------------------------------------------------------------------
expect "page size, dialect, forced writes back on, UTF8" "$(sql "$A" <<'SQL'
SELECT MON$PAGE_SIZE || '|' || MON$SQL_DIALECT || '|' || MON$FORCED_WRITES || '|' ||
       (SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE) FROM MON$DATABASE;
SQL
)" "16384|3|1|UTF8"

columns() {
  sql "$1" <<'SQL'
SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) || ' type ' || F.RDB$FIELD_TYPE || ' length ' ||
       COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) || ' scale ' || F.RDB$FIELD_SCALE || ' not null ' ||
       COALESCE(RF.RDB$NULL_FLAG, 0)
  FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
  WHERE RF.RDB$RELATION_NAME IN ('STOKKART', 'W_BARKOD', 'SABITAYARLAR') ORDER BY 1;
SQL
}
{ echo "CREATE DATABASE '$HOST/$PORT:$WORK/schema.fdb' DEFAULT CHARACTER SET UTF8;"; cat "$SRC/tools/shop-schema.sql"
  echo "COMMIT;"; } | "$ISQL" -q -b -ch UTF8 >"$WORK/schema.log" 2>&1 || { cat "$WORK/schema.log" >&2; exit 1; }
columns "$WORK/schema.fdb" | sort >"$WORK/schema.columns"
columns "$A" | sort >"$WORK/a.columns"
missing=$(comm -23 "$WORK/schema.columns" "$WORK/a.columns")
if [ -s "$WORK/schema.columns" ] && [ -z "$missing" ]; then
  pass "every column of tools/shop-schema.sql, same type"
else
  fail "columns missing or of another type than in tools/shop-schema.sql: $missing"
fi

expect "keys and the barcode index" "$(sql "$A" <<'SQL'
SELECT TRIM(C.RDB$RELATION_NAME) || ' ' || TRIM(C.RDB$CONSTRAINT_TYPE) || ' ' || TRIM(S.RDB$FIELD_NAME)
  FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME
  WHERE C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY 1;
SELECT TRIM(I.RDB$RELATION_NAME) || ' index ' || TRIM(S.RDB$FIELD_NAME)
  FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME
  WHERE I.RDB$RELATION_NAME = 'W_BARKOD' AND S.RDB$FIELD_NAME = 'BARKOD';
SQL
)" "SABITAYARLAR PRIMARY KEY ID
STOKKART PRIMARY KEY ID
W_BARKOD PRIMARY KEY ID
W_BARKOD index BARKOD"

plans=$(printf 'SET PLANONLY ON;\n%s\n%s\n' "SELECT * FROM W_BARKOD WHERE BARKOD=?;" \
  "SELECT ID,URUNADI,BIRIM,DOVIZ,SATISFIYATI,FIYATI1,FIYATI2,FIYATI3,FIYATI4,FIYATI5 FROM STOKKART WHERE ID=?;" |
  sql "$A")
expect "the station's two queries use indexes" "$plans" "PLAN (W_BARKOD INDEX (IX_W_BARKOD_BARKOD))
PLAN (STOKKART INDEX (PK_STOKKART))"

expect "no helper tables or functions left" "$(sql "$A" <<'SQL'
SELECT (SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0) || ' ' ||
       (SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0) FROM RDB$DATABASE;
SQL
)" "3 0"

expect "FIRMALAR lists the firm" "$(sql "$WORK/a/FIRMALAR.FDB" <<<"SELECT FIRMAKODU || '|' || FIRMAADI || '|' || VERITABANI FROM FIRMALAR;")" \
  "FIRMA1|Örnek Market FIRMA1|FIRMA1.FDB"
expect "RAPORDIZAYN holds report designs" "$(sql "$WORK/a/RAPORDIZAYN.FDB" <<<"SELECT COUNT(*) FROM RAPORDIZAYN WHERE DIZAYN IS NOT NULL;")" "7"

# ---- the rows ---------------------------------------------------------------------------------------------
expect "shop captions and show flags, Turkish letters as characters" "$(sql "$A" <<'SQL'
SELECT FIYATBASLIK || '|' || FIYATBASLIK1 || '|' || FIYATBASLIK2 || '|' || FIYATBASLIK3 || '|' || FIYATBASLIK4 || '|' ||
       FIYATBASLIK5 || '|' || FIYATGOS1 || FIYATGOS2 || FIYATGOS3 || FIYATGOS4 || FIYATGOS5 || '|' ||
       CHAR_LENGTH(FIYATBASLIK2) || ' ' || OCTET_LENGTH(FIYATBASLIK2) FROM SABITAYARLAR WHERE ID = 1;
SQL
)" "Perakende|Toptan|Kredi Kartı|Üye Fiyatı|Kampanya|Personel|HEEEH|11 12"

# Brands as written in the word lists: a name stored with the wrong character set would not match.
awk -F'|' '/^@/ { n = split($5, b, ";"); for (i = 1; i <= n; i++) { gsub(/^[ \t]+|[ \t]+$/, "", b[i]); print b[i] } }' \
  "$SRC/tools/shopgen/products.txt" | sort -u >"$WORK/brands"
sql "$A" <<<"SELECT DISTINCT MARKA FROM STOKKART;" | sort -u >"$WORK/a.brands"
unknown=$(comm -13 "$WORK/brands" "$WORK/a.brands")
if [ -s "$WORK/a.brands" ] && [ -z "$unknown" ]; then pass "every brand round-trips byte for byte"
else fail "brands not in the word lists: $unknown"; fi
expect "every name starts with its brand, every product has a barcode, every barcode a product" "$(sql "$A" <<'SQL'
SELECT (SELECT COUNT(*) FROM STOKKART WHERE URUNADI NOT STARTING WITH MARKA || ' ') || ' ' ||
       (SELECT COUNT(*) FROM STOKKART S WHERE NOT EXISTS (SELECT 1 FROM W_BARKOD B WHERE B.STOKID = S.ID)) || ' ' ||
       (SELECT COUNT(*) FROM W_BARKOD B WHERE NOT EXISTS (SELECT 1 FROM STOKKART S WHERE S.ID = B.STOKID))
  FROM RDB$DATABASE;
SQL
)" "0 0 0"

# Every barcode but the scale codes: 13 digits, prefix 869, a valid EAN-13 check digit, and no two alike.
sql "$A" <<<"SELECT BARKOD FROM W_BARKOD WHERE BARKOD NOT SIMILAR TO '2[89][0-9]{5}';" >"$WORK/a.barcodes"
bad=$(awk '
  function valid(code,   i, sum) {
    if (length(code) != 13 || code !~ /^869/ || code ~ /[^0-9]/) return 0
    for (i = 1; i <= 12; i++) sum += substr(code, i, 1) * (i % 2 ? 1 : 3)
    return (10 - sum % 10) % 10 == substr(code, 13, 1) + 0
  }
  !valid($0) || seen[$0]++ { print }' "$WORK/a.barcodes")
barcodes=$(grep -c . "$WORK/a.barcodes")
if [ "$barcodes" -gt 0 ] && [ -z "$bad" ]; then pass "$barcodes barcodes, all valid EAN-13 with 869, all distinct"
else fail "invalid or repeated barcodes: $(head -n 5 <<<"$bad")"; fi

# Scale codes: 28 and 29 before the same product number, on cards sold by the kilogram, one pair per card.
expect "scale codes: a 28 and a 29 code for each of the first weighed cards" "$(sql "$A" <<'SQL'
SELECT COUNT(*) || ' ' || COUNT(IIF(S.BIRIM = 'KG', 1, NULL)) || ' ' ||
       COUNT(IIF(EXISTS (SELECT 1 FROM W_BARKOD P WHERE P.BARKOD = '29' || SUBSTRING(B.BARKOD FROM 3)
                                                    AND P.STOKID = B.STOKID), 1, NULL)) || ' ' ||
       COUNT(DISTINCT B.STOKID) || ' ' ||
       (SELECT COUNT(*) FROM W_BARKOD WHERE BARKOD SIMILAR TO '29[0-9]{5}') || ' ' ||
       IIF(COUNT(*) = MINVALUE(99, (SELECT COUNT(*) FROM STOKKART WHERE BIRIM = 'KG')), 'all', 'some')
  FROM W_BARKOD B JOIN STOKKART S ON S.ID = B.STOKID WHERE B.BARKOD SIMILAR TO '28[0-9]{5}';
SQL
)" "$(n=$(sql "$A" <<<"SELECT COUNT(*) FROM W_BARKOD WHERE BARKOD SIMILAR TO '28[0-9]{5}';"); echo "$n $n $n $n $n all")"

counts=$(sql "$A" <<'SQL'
SELECT (SELECT COUNT(*) FROM STOKKART) || ' ' ||
       (SELECT COUNT(*) FROM W_BARKOD WHERE BARKOD NOT SIMILAR TO '2[89][0-9]{5}') || ' ' ||
       (SELECT COUNT(*) FROM W_BARKOD B JOIN STOKKART S ON S.ID = B.STOKID
          WHERE B.BARKODTIPI = 'Y' AND B.BIRIM <> S.BIRIM AND B.FIYATI >= 0.01) || ' ' ||
       (SELECT COUNT(*) FROM W_BARKOD WHERE BARKODTIPI = 'Y' AND LISFIYSEC = 6) || ' ' ||
       (SELECT COUNT(*) FROM W_BARKOD B JOIN STOKKART S ON S.ID = B.STOKID
          WHERE B.BARKODTIPI IS DISTINCT FROM 'Y' AND B.BIRIM IS DISTINCT FROM S.BIRIM) || ' ' ||
       (SELECT COUNT(*) FROM STOKKART WHERE DOVIZ = 1) || ' ' ||
       (SELECT COUNT(*) FROM STOKKART WHERE DOVIZ = 2) || ' ' ||
       (SELECT COUNT(*) FROM STOKKART WHERE DOVIZ = 3) || ' ' ||
       (SELECT COUNT(*) FROM STOKKART WHERE DOVIZ = 1 AND SATISFIYATI > 1000) || ' ' ||
       (SELECT COUNT(*) FROM STOKKART WHERE DOVIZ = 1 AND SATISFIYATI NOT BETWEEN 5 AND 5000) || ' ' ||
       (SELECT COUNT(*) FROM STOKKART WHERE FIYATI1 IS NULL OR FIYATI3 IS NULL) || ' ' ||
       (SELECT COUNT(*) FROM STOKKART WHERE FIYATI2 = 0 OR FIYATI4 = 0)
  FROM RDB$DATABASE;
SQL
)
read -r products barcodes own_unit card_priced odd_unit lira dollar euro over_1000 out_of_range nulls zeros <<<"$counts"
expect "200 products" "$products" 200
if [ "$barcodes" -ge 220 ] && [ "$barcodes" -le 270 ]; then pass "about 1.2 barcodes per product ($barcodes)"
else fail "barcodes per product off: $barcodes for 200"; fi
if [ "$own_unit" -ge 1 ] && [ "$card_priced" -ge 1 ]; then
  pass "barcodes of type Y with their own unit and price ($own_unit), some at card prices ($card_priced)"
else fail "type Y barcodes missing: $own_unit with own unit and price, $card_priced with LISFIYSEC 6"; fi
expect "other barcodes carry the card's unit" "$odd_unit" 0
if [ "$lira" -gt "$dollar" ] && [ "$dollar" -ge 1 ] && [ "$euro" -ge 1 ] && [ "$lira" -gt "$euro" ]; then
  pass "mostly lira, some dollar and euro ($lira/$dollar/$euro)"
else fail "currencies: $lira lira, $dollar dollar, $euro euro"; fi
if [ "$over_1000" -ge 1 ] && [ "$out_of_range" = 0 ]; then pass "lira prices from 5 to 5000, some over 1000"
else fail "lira prices: $over_1000 over 1000, $out_of_range outside 5..5000"; fi
if [ "$nulls" -ge 1 ] && [ "$zeros" -ge 1 ]; then pass "some list prices empty, some 0"
else fail "list prices: $nulls with an empty one, $zeros with a 0"; fi
expect "prices in whole cents" "$(sql "$A" <<'SQL'
SELECT COUNT(*) FROM STOKKART
  WHERE ABS(SATISFIYATI * 100 - ROUND(SATISFIYATI * 100)) > 1e-6
     OR ABS(COALESCE(FIYATI1, 0) * 100 - ROUND(COALESCE(FIYATI1, 0) * 100)) > 1e-6
     OR ABS(COALESCE(FIYATI4, 0) * 100 - ROUND(COALESCE(FIYATI4, 0) * 100)) > 1e-6;
SQL
)" 0

# ---- the demo barcodes, looked up with the station's own queries ------------------------------------------
# lookup BARCODE: "missing", or the barcode row and the card as NAME=value lines.
lookup() {
  local row stokid
  row=$(printf 'SET LIST ON;\nSELECT * FROM W_BARKOD WHERE BARKOD=%s;\n' "'$1'" | sql "$A")
  [ -n "$row" ] || { echo missing; return; }
  sed 's/^\([A-Z0-9_]*\) *\(.*\)$/B_\1=\2/' <<<"$row"
  stokid=$(awk '$1 == "STOKID" { print $2 }' <<<"$row")
  printf 'SET LIST ON;\n%s\n' "SELECT ID,URUNADI,BIRIM,DOVIZ,SATISFIYATI,FIYATI1,FIYATI2,FIYATI3,FIYATI4,FIYATI5 FROM STOKKART WHERE ID=$stokid;" |
    sql "$A" | sed 's/^\([A-Z0-9_]*\) *\(.*\)$/S_\1=\2/'
}
field() { sed -n "s/^$1=//p" <<<"$2"; }
ge() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "<null>" && a + 0 >= b) }'; }

kinds=""
while IFS=$'\t' read -r code what; do
  grep -qF "  $code  " "$WORK/a.log" || fail "$code is in demo-barcodes.txt but not in the printed list"
  case $what in
    "Terazi etiketi"*)
      # The label's prefix and product number name a weighed card; its value gives the amount shown.
      r=$(lookup "${code:0:7}")
      value=$((10#${code:7:5}))
      cents=$(awk -v p="$(field S_SATISFIYATI "$r")" 'BEGIN { printf "%d", p * 100 + 0.5 }')
      awk -v c="$code" 'BEGIN { for (i = 1; i <= 12; i++) s += substr(c, i, 1) * (i % 2 ? 1 : 3);
                               exit !(length(c) == 13 && (10 - s % 10) % 10 == substr(c, 13, 1)) }' ||
        fail "the label $code is not a valid EAN-13"
      [ "$(field S_BIRIM "$r")" = KG ] || fail "$code: the label's product is not sold by the kilogram"
      case $what in
        "Terazi etiketi, ağırlık"*) kinds+="weight-label "; [ "${code:0:2}" = 28 ] || fail "$code: not a 28 label"
          paid=$(( (cents * value + 500) / 1000 )) ;;
        *) kinds+="price-label "; [ "${code:0:2}" = 29 ] || fail "$code: not a 29 label"; paid=$value ;;
      esac
      shown=$(printf '%d,%02d' $((paid / 100)) $((paid % 100)))
      [[ $what == *"Tutar $shown TL"* ]] || fail "$code: expected the amount $shown TL in: $what"
      continue ;;
  esac
  r=$(lookup "$code")
  case $what in
    "Bilinmeyen barkod"*)
      kinds+="unknown "
      [ "$r" = missing ] || fail "the unknown barcode $code is in W_BARKOD"
      awk -v c="$code" 'BEGIN { for (i = 1; i <= 12; i++) s += substr(c, i, 1) * (i % 2 ? 1 : 3);
                               exit !(length(c) == 13 && (10 - s % 10) % 10 == substr(c, 13, 1)) }' ||
        fail "the unknown barcode $code is not a valid EAN-13" ;;
    *)
      if [ "$r" = missing ] || [ -z "$(field S_ID "$r")" ]; then fail "$code ($what) not found"; continue; fi
      doviz=$(field S_DOVIZ "$r"); tip=$(field B_BARKODTIPI "$r"); lis=$(field B_LISFIYSEC "$r")
      case $what in
        "TL, birkaç fiyat"*) kinds+="lira "
          [ "$doviz" = 1 ] && ge "$(field S_FIYATI2 "$r")" 0.01 && ge "$(field S_FIYATI3 "$r")" 0.01 &&
            ge "$(field S_FIYATI4 "$r")" 0.01 || fail "$code: not a lira product with several prices" ;;
        "1.000 TL üstü"*) kinds+="over1000 "
          [ "$doviz" = 1 ] && ge "$(field S_SATISFIYATI "$r")" 1000 || fail "$code: not over 1.000 TL" ;;
        "Dolar"*) kinds+="dollar "; [ "$doviz" = 2 ] || fail "$code: DOVIZ $doviz, not 2" ;;
        "Euro"*) kinds+="euro "; [ "$doviz" = 3 ] || fail "$code: DOVIZ $doviz, not 3" ;;
        "Kendi birimi ve fiyatı"*) kinds+="own-price "
          [ "$tip" = Y ] && [ "$lis" != 6 ] && ge "$(field B_FIYATI "$r")" 0.01 &&
            [ "$(field B_BIRIM "$r")" != "$(field S_BIRIM "$r")" ] || fail "$code: not a barcode with its own unit and price" ;;
        "Kendi birimi olan barkod, fiyatlar karttan"*) kinds+="card-price "
          [ "$tip" = Y ] && [ "$lis" = 6 ] || fail "$code: not a type Y barcode with LISFIYSEC 6" ;;
        "Aynı ürünün ikinci barkodu"*) kinds+="second "
          [ "$(sql "$A" <<<"SELECT COUNT(*) FROM W_BARKOD WHERE STOKID = $(field S_ID "$r");")" -ge 2 ] ||
            fail "$code: its product has one barcode" ;;
        *) fail "unexpected demo line: $code $what" ;;
      esac ;;
  esac
done <"$WORK/a/demo-barcodes.txt"
expect "demo barcodes: every case, each found as described" "$kinds" \
  "lira over1000 dollar euro own-price card-price second unknown weight-label price-label "

# ---- replacing, adding, refusing --------------------------------------------------------------------------
if generate "$WORK/again.log" --folder "$WORK/a" --products 200 --seed 9; then
  fail "an existing firm database was overwritten without --force"
else
  grep -q "already exists" "$WORK/again.log" || fail "no clear message for an existing database: $(cat "$WORK/again.log")"
  dump "$A" | cmp -s - "$WORK/a.dump" && pass "an existing firm database is refused and left as it was" ||
    fail "the refused run changed the existing database"
fi

generated "$WORK/force.log" --folder "$WORK/a" --products 200 --seed 8 --force
dump "$A" | cmp -s - "$WORK/c.dump" && pass "--force replaces the firm database" || fail "--force did not give seed 8's rows"
generated "$WORK/firm2.log" --folder "$WORK/a" --name FIRMA2 --products 10 --seed 7
expect "a second firm is added to FIRMALAR, the first keeps its row" \
  "$(sql "$WORK/a/FIRMALAR.FDB" <<<"SELECT ID || ' ' || FIRMAKODU FROM FIRMALAR ORDER BY ID;")" "1 FIRMA1
2 FIRMA2"
dump "$A" | cmp -s - "$WORK/c.dump" && pass "adding a firm leaves the other firm's database alone" ||
  fail "adding FIRMA2 changed FIRMA1.FDB"
expect "the second firm has 10 products" "$(sql "$WORK/a/FIRMA2.FDB" <<<"SELECT COUNT(*) FROM STOKKART;")" 10

# A quote in the folder stays part of the path and changes no SQL.
quoted="$WORK/it's here"
mkdir -p "$quoted"
generated "$WORK/quoted.log" --folder "$quoted/" --products 10 --seed 3
if [ -f "$quoted/FIRMA1.FDB" ] && [ "$(grep -c . "$quoted/demo-barcodes.txt")" = 10 ]; then
  pass "a folder with a quote in its name"
else fail "no database or demo list in a folder with a quote"; fi

# Bad input: a clear message, a non-zero exit, nothing made in the folder.
E="$WORK/empty"
mkdir -p "$E"
refuses() { # refuses WHAT ARGS...
  local what=$1; shift
  if generate "$WORK/bad.log" "$@"; then
    fail "accepted $what"
  elif [ -n "$(ls -A "$E")" ]; then
    fail "$what left files behind: $(ls -A "$E")"
  elif ! grep -q '^make-shop-db: ' "$WORK/bad.log"; then
    fail "$what: no message: $(cat "$WORK/bad.log")"
  else
    pass "refuses $what: $(grep -m1 '^make-shop-db: ' "$WORK/bad.log")"
  fi
}
refuses "products not a number" --folder "$E" --products 12abc
refuses "too few products" --folder "$E" --products 9
refuses "too many products" --folder "$E" --products 10000001
refuses "a negative seed" --folder "$E" --seed -1
refuses "a seed over 31 bits" --folder "$E" --seed 2147483648
refuses "a quote in the name" --folder "$E" --name "A'B"
refuses "a path in the name" --folder "$E" --name ../FIRMA1
refuses "the firms database's name" --folder "$E" --name firmalar
refuses "the report database's name" --folder "$E" --name RAPORDIZAYN
refuses "a relative folder" --folder empty
refuses "a missing folder" --folder "$E/nowhere"
refuses "port 0" --folder "$E" --port 0
refuses "a host with a shell character" --folder "$E" --server "localhost;true"
refuses "an unknown option" --folder "$E" --colour
refuses "an option without its value" --folder "$E" --name
refuses "an empty password file" --folder "$E" --password-file /dev/null
printf 'wrong-%s\n' "$SORVELIN_TEST_FB_PASSWORD" >"$WORK/wrong"
if generate "$WORK/bad.log" --folder "$E" --password-file "$WORK/wrong"; then
  fail "accepted a wrong password"
elif [ -n "$(ls -A "$E")" ]; then fail "a wrong password left files behind"
else pass "refuses a wrong password: $(grep -m1 -A1 '^make-shop-db: ' "$WORK/bad.log" | tr '\n' ' ')"; fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
