# SPDX-License-Identifier: MIT
# Turns products.txt into INSERTs for the load's helper tables (load.sql). A malformed line stops the run with
# its line number, so a typo in the lists never reaches the database as a half-made catalog.
# Run with LC_ALL=C: lengths below are bytes, which is at least the character count the columns limit.

function fail(msg) {
    printf "%s:%d: %s\n", FILENAME, FNR, msg > "/dev/stderr"
    failed = 1
    exit 1
}

function trim(s) {
    sub(/^[ \t]+/, "", s)
    sub(/[ \t\r]+$/, "", s)
    return s
}

function lit(s, maxlen) {
    if (length(s) > maxlen) fail("longer than " maxlen " bytes: " s)
    gsub(/'/, "''", s)
    return "'" s "'"
}

function integer(s, what) {
    if (s !~ /^[0-9]+$/) fail(what " is not a whole number: " s)
    return s + 0
}

# "149.90" -> 14990, exactly: prices never pass through floating point here.
function cents(s, parts, n) {
    if (s !~ /^[0-9]+(\.[0-9][0-9]?)?$/) fail("price is not a number with up to two decimals: " s)
    n = split(s, parts, ".")
    if (n == 1) return parts[1] * 100
    if (length(parts[2]) == 1) parts[2] = parts[2] "0"
    return parts[1] * 100 + parts[2]
}

function unit(s) {
    if (s != "ADET" && s != "KG" && s != "LT" && s != "KOLİ" && s != "PAKET") fail("unknown unit: " s)
    return s
}

BEGIN { FS = "|"; groups = 0; kinds = 0 }

/^[ \t]*(#|$)/ { next }

/^@/ {
    if (NF != 5) fail("a group line has 5 fields: @ name | VAT | currency | percent | brands")
    groups++
    name = trim(substr($1, 2))
    vat = integer(trim($2), "VAT")
    currency = integer(trim($3), "currency")
    if (currency < 1 || currency > 3) fail("currency is 1, 2 or 3: " currency)
    percent = integer(trim($4), "percent")
    if (percent > 100) fail("percent is at most 100: " percent)
    printf "INSERT INTO TMP_GRUP VALUES (%d, %s, %d, %d, %d)^\n", groups, lit(name, 40), vat, currency, percent
    n = split($5, list, ";")
    brands = 0
    for (i = 1; i <= n; i++) {
        b = trim(list[i])
        if (b == "") continue
        brands++
        printf "INSERT INTO TMP_MARKA VALUES (%d, %d, %s)^\n", groups, brands, lit(b, 40)
    }
    if (brands == 0) fail("a group needs at least one brand")
    next
}

{
    if (groups == 0) fail("a kind line before the first group line")
    if (NF != 5) fail("a kind line has 5 fields: kind | unit | case | variants | sizes")
    kinds++
    kind = trim($1)
    if (kind == "") fail("empty kind")
    u = unit(trim($2))
    c = trim($3)
    caseunit = "NULL"; casecount = 0
    if (c != "-") {
        if (split(c, cp, " ") != 2) fail("case is a unit and a count, e.g. KOLİ 12, or -: " c)
        caseunit = lit(unit(cp[1]), 10)
        casecount = integer(cp[2], "case count")
        if (casecount < 2) fail("a case holds at least 2: " c)
    }
    printf "INSERT INTO TMP_TUR VALUES (%d, %d, %s, %s, %s, %d)^\n", kinds, groups, lit(kind, 40), lit(u, 10),
        caseunit, casecount

    v = trim($4)
    if (v == "-") {
        printf "INSERT INTO TMP_CESIT VALUES (%d, 1, '')^\n", kinds
    } else {
        n = split(v, list, ";")
        variants = 0
        for (i = 1; i <= n; i++) {
            w = trim(list[i])
            if (w == "") continue
            variants++
            printf "INSERT INTO TMP_CESIT VALUES (%d, %d, %s)^\n", kinds, variants, lit(w, 30)
        }
        if (variants == 0) fail("variants are a list or -")
    }

    n = split($5, list, ";")
    sizes = 0
    for (i = 1; i <= n; i++) {
        w = trim(list[i])
        if (w == "") continue
        eq = index(w, "=")
        if (eq == 0) fail("a size is label=price: " w)
        label = trim(substr(w, 1, eq - 1))
        price = cents(trim(substr(w, eq + 1)))
        if (price < 1) fail("a price is above zero: " w)
        sizes++
        printf "INSERT INTO TMP_BOY VALUES (%d, %d, %s, %d)^\n", kinds, sizes, lit(label, 20), price
    }
    if (sizes == 0) fail("a kind needs at least one size=price")
}

END {
    if (failed) exit 1
    if (kinds == 0) { print FILENAME ": no products" > "/dev/stderr"; exit 1 }
}
