# SPDX-License-Identifier: MIT
# Sourced by the scripts that run the suite: a private Firebird server on loopback for the run.

# start_test_server FB_DIR: starts the server with its files in FB_DIR and a fresh password, and exports
# what the tests read: its address, and a settings store, state folder and display of the run's own (the
# tests must not depend on the user's). stop_test_server stops it again.
start_test_server() {
  local dir=$1 password port
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  read -r port _ < <("$ROOT/scripts/fbserver.sh" start "$dir" "$password")
  [ -n "$port" ] || { echo "the private Firebird server did not start" >&2; return 1; }
  # A folder used before keeps its security database and the password it was made with.
  password=$(cat "$dir/password")
  export SORVELIN_TEST_FB_HOST=127.0.0.1 SORVELIN_TEST_FB_PORT="$port" SORVELIN_TEST_FB_PASSWORD="$password"
  export SORVELIN_TEST_FB_DIR="$dir"
  echo "Private Firebird server on 127.0.0.1:$port"
  export XDG_CONFIG_HOME="$RUN_DIR/config" XDG_STATE_HOME="$RUN_DIR/state" QT_QPA_PLATFORM=offscreen
  unset DISPLAY
}

# stop_test_server FB_DIR: stops the server start_test_server started and removes the run's folder.
stop_test_server() {
  "$ROOT/scripts/fbserver.sh" stop "$1" || true
  rm -rf "$RUN_DIR"
}
