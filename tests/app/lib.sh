# SPDX-License-Identifier: MIT
# Shared by the end-to-end scripts: the private server's shop databases, made with isql.
# Needs SORVELIN_TEST_FB_PORT and SORVELIN_TEST_FB_PASSWORD; HOST defaults to 127.0.0.1.
HOST=${SORVELIN_TEST_FB_HOST:-127.0.0.1}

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
