#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The kiosk unit (packaging/sorvelin-kiosk.service) as systemd reads it, and its launcher
# (packaging/sorvelin-kiosk) beside the built station, with a stand-in for cage that writes down how it was
# started: the turn of the picture for each [Ekran] dondur, a missing compositor, and a stop that reaches
# the station before cage. No display, no server, no systemd running.
#   kiosk_unit_test.sh SOURCE_DIR STATION
set -euo pipefail
SRC=$(cd "$1" && pwd)
STATION=$2
UNIT="$SRC/packaging/sorvelin-kiosk.service"
LAUNCHER="$SRC/packaging/sorvelin-kiosk"
read -ra EMU <<<"${SORVELIN_TEST_EMULATOR:-}"
# An emulated station starts several times slower.
SLOW=1
[ ${#EMU[@]} -eq 0 ] || SLOW=4

WORK=$(mktemp -d "${TMPDIR:-/tmp}/sorvelin-kiosk.XXXXXX")
LAUNCHER_PID=
cleanup() {
  [ -n "$LAUNCHER_PID" ] && kill -KILL "$LAUNCHER_PID" 2>/dev/null || true
  if [ -s "$WORK/run/client.pid" ]; then kill -KILL "$(cat "$WORK/run/client.pid")" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
fatal() { echo "FAIL: $*" >&2; exit 1; }
mark=0
ok() {
  if [ "$failures" -eq "$mark" ]; then echo "ok - $*"; else echo "not ok - $*"; fi
  mark=$failures
}
. "$SRC/scripts/lib/xdisplay.sh" # wait_for

# --- the unit as systemd reads it. verify wants the programs it starts to be there, so a copy starts the
# launcher from this folder; everything else is the file as shipped. It needs no running systemd.
command -v systemd-analyze >/dev/null || fatal "systemd-analyze is missing (package systemd)"
cp "$LAUNCHER" "$WORK/sorvelin-kiosk"
# Lines about the unit, and its exit status: warnings (an unknown key, a value it ignores) exit 0.
verify() { # UNIT_FILE -> prints what systemd said of it, fails when it failed
  local out rc=0
  out=$(systemd-analyze verify "$1" 2>&1) || rc=$?
  grep -F "$(basename "$1")" <<<"$out" || true
  return $rc
}
mkdir -p "$WORK/unit" "$WORK/broken"
sed "s#^ExecStart=/opt/sorvelin/sorvelin-kiosk\$#ExecStart=$WORK/sorvelin-kiosk#" "$UNIT" >"$WORK/unit/sorvelin-kiosk.service"
grep -qx "ExecStart=$WORK/sorvelin-kiosk" "$WORK/unit/sorvelin-kiosk.service" ||
  fail "the unit does not start /opt/sorvelin/sorvelin-kiosk"
said=$(verify "$WORK/unit/sorvelin-kiosk.service") || fail "systemd-analyze verify refused the unit: $said"
[ -z "$said" ] || fail "systemd-analyze verify: $said"
# The same check must see a fault, or it proves nothing here.
sed 's/^Restart=always$/Restart=allways/' "$WORK/unit/sorvelin-kiosk.service" >"$WORK/broken/sorvelin-kiosk.service"
said=$(verify "$WORK/broken/sorvelin-kiosk.service") || true
grep -q allways <<<"$said" || fail "systemd-analyze verify did not see a misspelt value: '$said'"

key() { sed -n "s/^$1=//p" "$UNIT"; }
# What a boot to the station rests on; each is a line someone could drop while tidying.
[ "$(key User)" = sorvelin ] || fail "User is '$(key User)'"
[ "$(key PAMName)" = login ] || fail "no login session (PAMName=login): cage would get neither screen nor keyboard"
[ "$(key TTYPath)" = /dev/tty1 ] && [ "$(key StandardInput)" = tty ] || fail "not on tty1"
[ "$(key Conflicts)" = getty@tty1.service ] || fail "the console's login prompt is not sent away"
grep -qx 'After=getty@tty1.service' "$UNIT" || fail "not ordered after the login prompt it replaces"
[ "$(key StandardOutput)" = journal ] && [ "$(key StandardError)" = journal ] || fail "the station's log goes to the console"
grep -qE '^Environment=.*\bXDG_SESSION_TYPE=wayland\b' "$UNIT" || fail "the session is not a wayland one"
grep -qE '^Environment=.*\bQT_QPA_PLATFORM=wayland\b' "$UNIT" || fail "the station does not draw through Qt's Wayland plugin"
[ "$(key Restart)" = always ] || fail "Restart is '$(key Restart)': cage exits 0 after a crash too"
[ "$(key RestartPreventExitStatus)" = 78 ] || fail "a missing compositor would be retried for ever"
# The station's notifications would reach the session's scope, not the unit, which would then never start.
[ "$(key Type)" = exec ] || fail "Type is '$(key Type)'"
! grep -qE '^(WatchdogSec|NotifyAccess)=' "$UNIT" || fail "a watchdog the station cannot reach from the session"
[ "$(key WantedBy)" = multi-user.target ] || fail "not started at a boot without a desktop"
ok "the unit: systemd reads it without a word, on tty1 in a login session, restarted, into the journal"

sh -n "$LAUNCHER" || fail "the launcher does not parse"
if command -v checkbashisms >/dev/null; then
  checkbashisms "$LAUNCHER" >"$WORK/bashisms" 2>&1 || fail "the launcher is not plain sh: $(cat "$WORK/bashisms")"
fi
[ -x "$LAUNCHER" ] || fail "the launcher is not executable"
ok "the launcher is plain sh"

# --- the launcher beside the station, as installed in /opt/sorvelin
APP="$WORK/app"
mkdir -p "$APP"
cp "$LAUNCHER" "$APP/sorvelin-kiosk"
if [ ${#EMU[@]} -gt 0 ]; then
  # The station finds its settings by its own file's folder, which the emulator keeps.
  cp "$STATION" "$APP/sorvelin.bin"
  { echo '#!/bin/sh'; printf 'exec'; printf ' %q' "${EMU[@]}"; printf ' %q "$@"\n' "$APP/sorvelin.bin"; } >"$APP/sorvelin"
  chmod +x "$APP/sorvelin"
else
  cp "$STATION" "$APP/sorvelin"
fi

# A PATH of stand-ins and of the tools the launcher uses, and nothing else: the machine's own cage stays out.
RUN="$WORK/run"
mkdir -p "$RUN"
make_bin() { # DIR TOOLS... (cage and Xwayland are stand-ins, the rest the machine's)
  local dir=$1 tool; shift
  mkdir -p "$dir"
  for tool in "$@"; do
    case $tool in
    cage)
      # As cage 0.1.4: the program after -- runs as its child, and cage exits 0 when it ends, whatever
      # its status. It writes down its arguments, one a line, the program's pid and status, and any
      # SIGTERM it gets (the launcher must send it none).
      cat >"$dir/cage" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$RUN/args"
trap 'echo TERM >>"$RUN/signals"' TERM
[ "\${FAKE_CAGE_RUN:-0}" = 1 ] || exit 0
while [ "\$1" != -- ]; do shift; done
shift
"\$@" &
pid=\$!
echo "\$pid" >"$RUN/client.pid"
while :; do
  wait "\$pid"
  status=\$?
  kill -0 "\$pid" 2>/dev/null || break
done
echo "\$status" >"$RUN/client.status"
exit 0
EOF
      chmod +x "$dir/cage"
      ;;
    Xwayland) printf '#!/bin/sh\nexit 1\n' >"$dir/Xwayland"; chmod +x "$dir/Xwayland" ;;
    *) ln -s "$(command -v "$tool")" "$dir/$tool" ;;
    esac
  done
}
make_bin "$WORK/bin" cage Xwayland pkill sleep
# The sanitizer tree's settings reach the station through the launcher's clean environment.
SANITIZER_ENV=()
for var in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  [ -z "${!var+set}" ] || SANITIZER_ENV+=("$var=${!var}")
done
# The launcher with that PATH and the given variables alone, in place of the caller (so a caller run in the
# background is the launcher's own pid); its standard error in $RUN/stderr.
exec_launcher() { # BIN_DIR [VAR=VALUE...]
  local bin=$1; shift
  rm -f "$RUN"/args "$RUN"/signals "$RUN"/client.*
  exec env -i PATH="$bin" HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state" \
    "${SANITIZER_ENV[@]}" "$@" "$APP/sorvelin-kiosk" 2>"$RUN/stderr"
}
run_launcher() { (exec_launcher "$@"); }

# --- the turn: only the station's four numbers reach cage, as -r once per quarter turn clockwise; anything
# else is no turn and one journal line, and nothing of the value is run.
turn_case() { # WHAT DONDUR_LINE|- EXPECTED_R_COUNT JOURNAL_LINES
  local what=$1 line=$2 turns=$3 journalled=$4 rc=0 expected i
  if [ "$line" = - ]; then
    printf '[DatabaseName]\nserver=127.0.0.1\n' >"$APP/dvayarlar.ini"
  else
    printf '[DatabaseName]\nserver=127.0.0.1\n[Ekran]\ndondur=%s\n' "$line" >"$APP/dvayarlar.ini"
  fi
  run_launcher "$WORK/bin" || rc=$?
  [ "$rc" -eq 0 ] || fail "$what: the launcher ended with $rc: $(cat "$RUN/stderr")"
  expected=$({
    echo -d
    for ((i = 0; i < turns; i++)); do echo -r; done
    printf '%s\n' -- "$APP/sorvelin" --tamekran
  })
  [ "$(cat "$RUN/args" 2>/dev/null)" = "$expected" ] ||
    fail "$what: cage was started with '$(tr '\n' ' ' <"$RUN/args" 2>/dev/null)', not '$(tr '\n' ' ' <<<"$expected")'"
  local lines
  lines=$(grep -c 'Ekran döndür' "$RUN/stderr" || true)
  [ "$lines" -eq "$journalled" ] || fail "$what: $lines journal lines on the turn, not $journalled: $(cat "$RUN/stderr")"
  if [ "$journalled" -eq 1 ]; then
    grep -qF "dondur=“$line”" "$RUN/stderr" || fail "$what: the journal line does not name the value: $(cat "$RUN/stderr")"
  fi
}
turn_case "no [Ekran] dondur" - 0 0
turn_case "0" 0 0 0
turn_case "90" 90 1 0
turn_case "180" 180 2 0
turn_case "270" 270 3 0
turn_case "blanks around 270" " 270	" 3 0
turn_case "empty" "" 0 0
turn_case "45" 45 0 1
turn_case "360" 360 0 1
turn_case "-90" -90 0 1
turn_case "a word" dik 0 1
turn_case "an argument behind a number" "90 -r -- /bin/sh" 0 1
turn_case "a command" "\$(touch $WORK/ran)" 0 1
turn_case "a command in backquotes" "\`touch $WORK/ran\`" 0 1
[ ! -e "$WORK/ran" ] || fail "a command written as the turn was run"
# A settings file the station cannot read at all: no turn, and one line saying why.
rm -f "$APP/dvayarlar.ini"
mkdir "$APP/dvayarlar.ini"
run_launcher "$WORK/bin" || fail "the launcher failed on an unreadable settings file: $(cat "$RUN/stderr")"
[ "$(tr '\n' ' ' <"$RUN/args")" = "-d -- $APP/sorvelin --tamekran " ] || fail "unreadable settings: cage got $(cat "$RUN/args")"
[ "$(grep -c 'Ekran döndürülmüyor, ayarlar okunamadı' "$RUN/stderr" || true)" -eq 1 ] ||
  fail "unreadable settings: not said once: $(cat "$RUN/stderr")"
rmdir "$APP/dvayarlar.ini"
ok "the turn: 0, 90, 180 and 270 as cage's quarter turns, anything else none and named in the journal"

# --- without the compositor: said, and an exit code the unit does not restart on
for missing in cage Xwayland; do
  tools=()
  for tool in cage Xwayland pkill sleep; do [ "$tool" = "$missing" ] || tools+=("$tool"); done
  make_bin "$WORK/bin-no-$missing" "${tools[@]}"
  rc=0
  run_launcher "$WORK/bin-no-$missing" || rc=$?
  [ "$rc" -eq 78 ] || fail "without $missing the launcher ended with $rc, not 78"
  grep -qF "sorvelin-kiosk: $missing bulunamadı; kiosk için: sudo apt install cage xwayland qt6-wayland" "$RUN/stderr" ||
    fail "without $missing: $(cat "$RUN/stderr")"
  [ ! -e "$RUN/args" ] || fail "without $missing something was started"
done
ok "a missing cage or Xwayland is named with the packages to install, and not retried"

# --- stopping: the unit's SIGTERM reaches the launcher alone (cage and the station are in the session's
# scope). The station must get it and end as on any SIGTERM, with 0; cage must get none.
printf '[DatabaseName]\nserver=127.0.0.1\n' >"$APP/dvayarlar.ini"
exec_launcher "$WORK/bin" FAKE_CAGE_RUN=1 QT_QPA_PLATFORM=offscreen &
LAUNCHER_PID=$!
station_up() { [ -s "$RUN/client.pid" ] && grep -q 'başlıyor' "$RUN/stderr"; }
if wait_for $((60 * SLOW)) station_up; then
  kill -TERM "$LAUNCHER_PID"
  rc=0
  wait "$LAUNCHER_PID" || rc=$?
  LAUNCHER_PID=
  [ "$rc" -eq 0 ] || fail "the stopped launcher ended with $rc"
  [ "$(cat "$RUN/client.status" 2>/dev/null)" = 0 ] ||
    fail "the station did not end with 0 on the stop (status '$(cat "$RUN/client.status" 2>/dev/null)'): $(cat "$RUN/stderr")"
  grep -q 'Sorvelin duruyor' "$RUN/stderr" || fail "the station did not end its run: $(cat "$RUN/stderr")"
  [ ! -e "$RUN/signals" ] || fail "cage was sent SIGTERM"
  ! grep -q 'zorla durduruluyor' "$RUN/stderr" || fail "the station had to be killed: $(cat "$RUN/stderr")"
else
  fail "the station did not start under the stand-in: $(cat "$RUN/stderr")"
fi
ok "a stop ends the station cleanly first, and cage with it"

[ "$failures" -eq 0 ] || { echo "kiosk unit: $failures failure(s)" >&2; exit 1; }
echo "kiosk unit: all checks passed"
