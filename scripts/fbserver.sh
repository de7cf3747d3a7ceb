#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A private Firebird 3 server on loopback: its own folder, free port, security database and SYSDBA password.
# Never touches the system's server on port 3050.
#
#   fbserver.sh start DIR [PASSWORD [SETTING...]]
#                                      prints "PORT PID"; writes DIR/port, DIR/pid, DIR/password;
#                                      each SETTING ("WireCrypt = Disabled") is one more firebird.conf line
#   fbserver.sh stop DIR               stops the server whose PID is in DIR/pid
#   fbserver.sh restart DIR            stop, then start again on the same port with the same password
set -euo pipefail

FB_LIB=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$FB_LIB" ] || FB_LIB=$(dirname "$(dirname "$(find /usr/lib -path '*firebird/3.0/plugins' -type d | head -n1)")")/3.0
FB_ETC=/etc/firebird/3.0
FB_SHARE=/usr/share/firebird/3.0

# Debian's interpreter (the suite installs it): a python3 found first on PATH may be a version manager's
# shim, which took half a second of CPU and seconds of waiting to start.
PYTHON3=${PYTHON3:-/usr/bin/python3}
free_port() {
  "$PYTHON3" - <<'PY' 2>/dev/null || echo $(( 20000 + RANDOM % 20000 ))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

wait_listening() {
  local port=$1 pid=$2
  for _ in $(seq 1 200); do
    if ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  return 1
}

launch() {
  local root=$1 port=$2
  (cd "$root" || exit 1
   FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp" \
      /usr/sbin/firebird >"$root/server.out" 2>&1 </dev/null &
   echo $! >"$root/pid")
  local pid; pid=$(cat "$root/pid")
  if ! wait_listening "$port" "$pid"; then
    echo "fbserver: the server in $root did not start listening on $port" >&2
    cat "$root/server.out" "$root/firebird.log" 2>/dev/null | tail -n 20 >&2 || true
    return 1
  fi
  echo "$port $pid"
}

cmd=${1:-}; root=${2:-}
[ -n "$cmd" ] && [ -n "$root" ] || { echo "usage: $0 start|stop|restart DIR [PASSWORD [SETTING...]]" >&2; exit 2; }

case "$cmd" in
start)
  mkdir -p "$root"; root=$(cd "$root" && pwd)
  # A folder used before keeps its security database, and so its password.
  if [ -f "$root/security3.fdb" ] && [ -f "$root/password" ]; then
    password=$(cat "$root/password")
  else
    rm -f "$root/security3.fdb"
    password=${3:-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')}
  fi
  "$0" stop "$root"
  rm -rf "$root/lock" "$root/tmp"; mkdir -p "$root/lock" "$root/tmp"
  for d in plugins intl UDF lib include; do ln -sfn "$FB_LIB/$d" "$root/$d"; done
  cp -f "$FB_LIB/firebird.msg" "$root/"
  cp -f "$FB_ETC/plugins.conf" "$FB_ETC/fbintl.conf" "$root/" 2>/dev/null || true
  ln -sfn "$root/fbintl.conf" "$root/intl/fbintl.conf" 2>/dev/null || true
  port=$(free_port)
  cat >"$root/databases.conf" <<CONF
security.db = $root/security3.fdb
CONF
  cat >"$root/firebird.conf" <<CONF
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $port
SecurityDatabase = $root/security3.fdb
ServerMode = Super
IpcName = sorvelin_$port
RemotePipeName = sorvelin_$port
CONF
  # Settings a test asks for, after ours.
  if [ $# -gt 3 ]; then printf '%s\n' "${@:4}" >>"$root/firebird.conf"; fi
  if [ ! -f "$root/security3.fdb" ]; then
    # The script holds the password: private to us, and gone once the database is made.
    (umask 077; : >"$root/security.sql")
    cat >"$root/security.sql" <<SQL
CREATE DATABASE '$root/security3.fdb';
INPUT $FB_SHARE/security.sql;
CREATE OR ALTER USER SYSDBA PASSWORD '$password';
COMMIT;
SQL
    (cd "$root" && FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp" \
        isql-fb -q -b -user SYSDBA -i "$root/security.sql" >"$root/security.out" 2>&1) || {
      rm -f "$root/security.sql"
      echo "fbserver: could not make the security database" >&2; cat "$root/security.out" >&2; exit 1; }
    rm -f "$root/security.sql"
  fi
  echo "$port" >"$root/port"; (umask 077; echo "$password" >"$root/password")
  launch "$root" "$port"
  ;;
stop)
  root=$(cd "$root" 2>/dev/null && pwd) || exit 0
  if [ -f "$root/pid" ]; then
    pid=$(cat "$root/pid")
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
      # Only a server that is still there: the number of one that ended may already be another process's.
      ! kill -0 "$pid" 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$root/pid"
  fi
  ;;
restart)
  "$0" stop "$root"
  root=$(cd "$root" && pwd)
  rm -rf "$root/lock"; mkdir -p "$root/lock"
  launch "$root" "$(cat "$root/port")"
  ;;
*) echo "usage: $0 start|stop|restart DIR [PASSWORD]" >&2; exit 2 ;;
esac
