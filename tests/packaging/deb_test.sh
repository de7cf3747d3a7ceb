#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a build folder and checks it as a station would receive it: what lands
# where and with which rights, the control fields, what the maintainer scripts do to a shop's settings
# (under DPKG_ROOT, with the commands that change the system's users stubbed), and that the packaged
# executable starts from a copy of its folder and ends cleanly on SIGTERM.
#   deb_test.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
SRC=$(cache CMAKE_HOME_DIRECTORY)
VERSION=$(cache CMAKE_PROJECT_VERSION)
CPACK=$(cache CMAKE_CPACK_COMMAND)
# lintian and hardening-check judge the package only when the tree is built as it ships (an optimised build
# type, no sanitizer); the sanitizer tree's package is still built, installed and run.
case "$(cache CMAKE_BUILD_TYPE)" in Release | RelWithDebInfo | MinSizeRel) SHIPPED=1 ;; *) SHIPPED=0 ;; esac
[ "$(cache SORVELIN_SANITIZE)" != ON ] || SHIPPED=0
[ -x "$CPACK" ] || CPACK=cpack
# A cross build's package is for its target's architecture, and its station runs through the emulator CTest
# names (SORVELIN_TEST_EMULATOR); natively both are the machine's own.
ARCH=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$BUILD/CPackConfig.cmake")
[ -n "$ARCH" ] || ARCH=$(dpkg --print-architecture)
read -ra EMU <<<"${SORVELIN_TEST_EMULATOR:-}"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/sorvelin-deb.XXXXXX")
XVFB_PID=
STATION_PID=
cleanup() {
  [ -n "$STATION_PID" ] && kill "$STATION_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
fatal() { echo "FAIL: $*" >&2; declare -F xvfb_report >/dev/null && xvfb_report >&2; exit 1; }
mark=0
# Reports a group of checks: ok only when none of them failed since the last report.
ok() {
  if [ "$failures" -eq "$mark" ]; then echo "ok - $*"; else echo "not ok - $*"; fi
  mark=$failures
}

. "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/lib/xdisplay.sh"

for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || fatal "$tool is missing (package dpkg-dev)"
done
command -v lintian >/dev/null || fatal "lintian is missing (package lintian)"
command -v hardening-check >/dev/null || fatal "hardening-check is missing (package devscripts)"

# --- the package
"$CPACK" --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1 ||
  fatal "cpack failed: $(cat "$WORK/cpack.log")"
debs=("$WORK"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fatal "expected one .deb, found: ${debs[*]}"
DEB=${debs[0]}
echo "package: $(basename "$DEB"), $(stat -c %s "$DEB") bytes"

# --- Debian's own checks. A shop's own package may live in /opt, as the FHS allows add-on software to;
# every other error or warning fails.
if [ "$SHIPPED" -eq 1 ]; then
  lintian_args=(--fail-on none --tag-display-limit 0)
  [ "$(id -u)" -ne 0 ] || lintian_args+=(--allow-root)
  lintian "${lintian_args[@]}" "$DEB" >"$WORK/lintian.log" 2>&1 || fatal "lintian did not run: $(cat "$WORK/lintian.log")"
  sed 's/^/  lintian: /' "$WORK/lintian.log"
  grep -E '^[EW]: ' "$WORK/lintian.log" | grep -vE '^[EW]: sorvelin: dir-or-file-in-opt( |$)' >"$WORK/lintian.bad" || true
  [ ! -s "$WORK/lintian.bad" ] || fail "lintian: $(cat "$WORK/lintian.bad")"
  ok "lintian: no error or warning but dir-or-file-in-opt"
else
  echo "  lintian: not run on a package of a $(cache CMAKE_BUILD_TYPE) tree with sanitizer $(cache SORVELIN_SANITIZE)"
fi

# --- control fields
field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = sorvelin ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$VERSION" ] || fail "Version is '$(field Version)', the project is $VERSION"
[ "$(field Architecture)" = "$ARCH" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
echo "Depends: $depends"
for dep in libfbclient2 libqt6widgets6 libqt6gui6 libsystemd0 libxlsxwriter4 qt6-qpa-plugins fonts-dejavu-core adduser \
  libespeak-ng1 espeak-ng-data libpulse0 libasound2 procps; do
  [[ ", $depends," =~ ,\ ${dep}[\ ,] ]] || fail "Depends lacks $dep"
done
# The kiosk unit's compositor, the Xwayland Debian's cage needs to start, Qt's Wayland plugin: recommended,
# so a desktop station need not carry them and apt brings them by default.
recommends=$(field Recommends)
echo "Recommends: $recommends"
for rec in qt6-translations-l10n cage xwayland qt6-wayland; do
  [[ ", $recommends," =~ ,\ ${rec}[\ ,] ]] || fail "Recommends lacks $rec"
  [[ ! ", $depends," =~ ,\ ${rec}[\ ,] ]] || fail "$rec is a dependency, not a recommendation"
done
ok "control: name, version, architecture and dependencies"

# --- the listing: every path, its type and rights
dpkg-deb -c "$DEB" >"$WORK/listing"
# "mode owner size date time path [-> target]"
entry() { awk -v p="./$1" '$6 == p { print $1 " " $2 ($7 == "->" ? " -> " $8 : "") }' "$WORK/listing"; }
expect_entry() {
  local got
  got=$(entry "$1")
  [ "$got" = "$2" ] || fail "./$1: expected '$2', found '${got:-nothing}'"
}
expect_entry opt/sorvelin/ "drwxr-xr-x root/root"
expect_entry opt/sorvelin/sorvelin "-rwxr-xr-x root/root"
expect_entry opt/sorvelin/cxTurkce.ini "-rw-r--r-- root/root"
expect_entry opt/sorvelin/dvayarlar.ini.example "-rw-r--r-- root/root"
# The settings themselves are never a file of the package, so an upgrade cannot overwrite them.
expect_entry opt/sorvelin/dvayarlar.ini "lrwxrwxrwx root/root -> /var/lib/sorvelin/dvayarlar.ini"
expect_entry opt/sorvelin/kiosk/sorvelin-autostart.desktop "-rw-r--r-- root/root"
expect_entry usr/share/applications/sorvelin.desktop "-rw-r--r-- root/root"
expect_entry usr/share/icons/hicolor/256x256/apps/sorvelin.png "-rw-r--r-- root/root"
expect_entry usr/share/icons/hicolor/scalable/apps/sorvelin.svg "-rw-r--r-- root/root"
expect_entry usr/lib/systemd/user/sorvelin.service "-rw-r--r-- root/root"
expect_entry usr/lib/systemd/system/sorvelin-kiosk.service "-rw-r--r-- root/root"
expect_entry opt/sorvelin/sorvelin-kiosk "-rwxr-xr-x root/root"
expect_entry usr/share/doc/sorvelin/copyright "-rw-r--r-- root/root"
expect_entry usr/share/doc/sorvelin/changelog.gz "-rw-r--r-- root/root"
PROMETHEUS_FILES=(sorvelin-alerts.yml sorvelin-alerts.test.yml prometheus.example.yml targets.example.yml)
for f in "${PROMETHEUS_FILES[@]}"; do
  expect_entry "usr/share/doc/sorvelin/examples/prometheus/$f" "-rw-r--r-- root/root"
done
# Nothing another user could change, nothing in /usr/local, nothing owned by the builder.
awk '$1 !~ /^l/ && (substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w") { print $6 }' "$WORK/listing" >"$WORK/writable"
[ ! -s "$WORK/writable" ] || fail "writable by group or others: $(tr '\n' ' ' <"$WORK/writable")"
awk '$2 != "root/root" { print $6 }' "$WORK/listing" >"$WORK/foreign"
[ ! -s "$WORK/foreign" ] || fail "not owned by root: $(tr '\n' ' ' <"$WORK/foreign")"
! grep -q ' \./usr/local/' "$WORK/listing" || fail "the package ships /usr/local"
# A unit is enabled by a link under /etc/systemd; the kiosk unit is the administrator's to enable.
! grep -q ' \./etc/' "$WORK/listing" || fail "the package ships files in /etc: $(grep ' \./etc/' "$WORK/listing")"
ok "listing: paths, types, owners and rights"

# --- the files as unpacked
ROOT="$WORK/root"
dpkg -x "$DEB" "$ROOT"
APP="$ROOT/opt/sorvelin"
cmp -s "$APP/cxTurkce.ini" "$SRC/packaging/cxTurkce.ini" || fail "cxTurkce.ini differs from packaging/cxTurkce.ini"
cmp -s "$APP/dvayarlar.ini.example" "$SRC/packaging/dvayarlar.ini.example" || fail "dvayarlar.ini.example differs"
for f in "${PROMETHEUS_FILES[@]}"; do
  cmp -s "$ROOT/usr/share/doc/sorvelin/examples/prometheus/$f" "$SRC/packaging/prometheus/$f" ||
    fail "examples/prometheus/$f differs from packaging/prometheus/$f"
done
# PNG: the IHDR chunk carries width and height as 32-bit big-endian numbers.
ihdr=$(od -An -tx1 -j12 -N12 "$ROOT/usr/share/icons/hicolor/256x256/apps/sorvelin.png" | tr -d ' \n')
[ "$ihdr" = 494844520000010000000100 ] || fail "sorvelin.png is not a 256x256 PNG (IHDR $ihdr)"
svg="$ROOT/usr/share/icons/hicolor/scalable/apps/sorvelin.svg"
if command -v xmllint >/dev/null; then
  xmllint --noout "$svg" 2>"$WORK/xmllint.log" || fail "sorvelin.svg is not well-formed: $(cat "$WORK/xmllint.log")"
fi
grep -q '<svg[^>]*viewBox=' "$svg" || fail "sorvelin.svg has no viewBox, so it does not scale"

desktop_key() { sed -n "s/^$2=//p" "$1" | head -n1; }
for entry_file in "$ROOT/usr/share/applications/sorvelin.desktop" "$APP/kiosk/sorvelin-autostart.desktop"; do
  name=${entry_file#"$ROOT"}
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry_file" >"$WORK/validate.log" 2>&1 ||
      fail "$name: $(cat "$WORK/validate.log")"
  fi
  exec_line=$(desktop_key "$entry_file" Exec)
  exec_path=${exec_line%% *}
  [ -x "$ROOT$exec_path" ] && [ -f "$ROOT$exec_path" ] || fail "$name: Exec=$exec_path is not the packaged executable"
  [ -n "$(desktop_key "$entry_file" Keywords)" ] || fail "$name: no Keywords"
  icon=$(desktop_key "$entry_file" Icon)
  for size in 256x256/apps/"$icon".png scalable/apps/"$icon".svg; do
    [ -f "$ROOT/usr/share/icons/hicolor/$size" ] || fail "$name: Icon=$icon has no /usr/share/icons/hicolor/$size"
  done
done
[ "$(desktop_key "$ROOT/usr/share/applications/sorvelin.desktop" Name)" = Sorvelin ] || fail "desktop entry Name"
[ "$(desktop_key "$ROOT/usr/share/applications/sorvelin.desktop" Comment)" = "Fiyat gör istasyonu" ] ||
  fail "desktop entry Comment"

unit="$ROOT/usr/lib/systemd/user/sorvelin.service"
exec_start=$(desktop_key "$unit" ExecStart)
[ -x "$ROOT${exec_start%% *}" ] && [ -f "$ROOT${exec_start%% *}" ] || fail "sorvelin.service: ExecStart=$exec_start is not the packaged executable"
# The autostart entry and the unit are for a kiosk user: the station covers the screen.
[ "$exec_start" = "/opt/sorvelin/sorvelin --tamekran" ] || fail "sorvelin.service does not start a kiosk station"
[ "$(desktop_key "$APP/kiosk/sorvelin-autostart.desktop" Exec)" = "/opt/sorvelin/sorvelin --tamekran" ] ||
  fail "the autostart entry does not start a kiosk station"
[ "$(desktop_key "$unit" WantedBy)" = graphical-session.target ] || fail "sorvelin.service is not wanted by the graphical session"
# The station reports ready and pings the watchdog itself; only its own process may speak for it.
[ "$(desktop_key "$unit" Type)" = notify ] || fail "sorvelin.service: Type is '$(desktop_key "$unit" Type)', not notify"
[ "$(desktop_key "$unit" NotifyAccess)" = main ] || fail "sorvelin.service: NotifyAccess is not main"
[[ "$(desktop_key "$unit" WatchdogSec)" =~ ^[1-9][0-9]*$ ]] || fail "sorvelin.service: WatchdogSec is not a number of seconds"
[ "$(desktop_key "$unit" Restart)" = on-failure ] || fail "sorvelin.service: a watchdog kill would not restart it"
grep -qx 'After=pipewire-pulse.socket pulseaudio.socket' "$unit" || fail "sorvelin.service does not come after the session's sound server"
if command -v systemd-analyze >/dev/null; then
  # Only the unit's own syntax: the user targets and the executable are not there outside a session.
  systemd-analyze verify "$unit" 2>&1 | grep -E "^$unit:[0-9]+:" >"$WORK/unit.log" || true
  [ ! -s "$WORK/unit.log" ] || fail "sorvelin.service: $(cat "$WORK/unit.log")"
fi

# The kiosk unit and its launcher as tested from the source tree (kiosk_unit); here, that they are the
# ones shipped and that they find what they start.
kiosk_unit="$ROOT/usr/lib/systemd/system/sorvelin-kiosk.service"
cmp -s "$kiosk_unit" "$SRC/packaging/sorvelin-kiosk.service" || fail "sorvelin-kiosk.service differs from packaging/"
cmp -s "$APP/sorvelin-kiosk" "$SRC/packaging/sorvelin-kiosk" || fail "sorvelin-kiosk differs from packaging/"
[ "$(desktop_key "$kiosk_unit" ExecStart)" = /opt/sorvelin/sorvelin-kiosk ] ||
  fail "sorvelin-kiosk.service: ExecStart is '$(desktop_key "$kiosk_unit" ExecStart)'"
# The launcher starts the station beside itself.
[ -x "$APP/sorvelin" ] || fail "no station beside the kiosk launcher"
ok "unpacked: data files, icons, desktop entries, the user unit and the kiosk unit"

# --- maintainer scripts
CONTROL="$WORK/control"
dpkg-deb -e "$DEB" "$CONTROL"
for script in preinst postinst postrm; do
  [ -f "$CONTROL/$script" ] || { fail "no $script in the package"; continue; }
  [ "$(stat -c %a "$CONTROL/$script")" = 755 ] || fail "$script has mode $(stat -c %a "$CONTROL/$script")"
  sh -n "$CONTROL/$script" || fail "$script does not parse"
done

# Stand-ins for the commands that would change the system's users, groups, owners and services; they log
# their calls. getent knows the entries listed in $WORK/known ("group video", "passwd sorvelin").
STUBS="$WORK/stubs"
mkdir -p "$STUBS"
for cmd in addgroup adduser chown systemctl; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$cmd" "$WORK" >"$STUBS/$cmd"
done
printf '#!/bin/sh\necho "getent $*" >>"%s/calls"\ngrep -qx "$1 $2" "%s/known" 2>/dev/null\n' "$WORK" "$WORK" >"$STUBS/getent"
# dpkg-statoverride --list succeeds when the administrator set an override.
printf '#!/bin/sh\n[ -e "%s/override-set" ]\n' "$WORK" >"$STUBS/dpkg-statoverride"
chmod +x "$STUBS"/*
run_script() { # ROOT SCRIPT ARGS...
  local root=$1 script=$2; shift 2
  DPKG_ROOT="$root" PATH="$STUBS:$PATH" sh "$CONTROL/$script" "$@"
}

# A station set up by hand keeps its settings when the package is installed over it.
HAND="$WORK/hand"
mkdir -p "$HAND/opt/sorvelin"
printf '[DatabaseName]\r\ndatayolu=/srv/veri\r\npassword=gizli\r\n' >"$HAND/opt/sorvelin/dvayarlar.ini"
chmod 640 "$HAND/opt/sorvelin/dvayarlar.ini"
cp -p "$HAND/opt/sorvelin/dvayarlar.ini" "$WORK/hand-settings"
run_script "$HAND" preinst install 2>"$WORK/preinst.log" || fail "preinst install failed"
# The technician is told what moved where.
grep -qF "$HAND/opt/sorvelin/dvayarlar.ini, $HAND/var/lib/sorvelin/dvayarlar.ini olarak taşındı" "$WORK/preinst.log" ||
  fail "preinst did not say where the settings went: $(cat "$WORK/preinst.log")"
dpkg -x "$DEB" "$HAND"
run_script "$HAND" postinst configure || fail "postinst configure failed"
link=$(readlink "$HAND/opt/sorvelin/dvayarlar.ini" || true)
if cmp -s "$HAND$link" "$WORK/hand-settings"; then
  [ "$(stat -c %a "$HAND$link")" = 640 ] || fail "the moved settings changed mode to $(stat -c %a "$HAND$link")"
else
  fail "after install over a hand-made station the link ($link) does not lead to its settings"
fi
[ "$(stat -c %a "$HAND/var/lib/sorvelin")" = 2770 ] || fail "/var/lib/sorvelin has mode $(stat -c %a "$HAND/var/lib/sorvelin")"
grep -qx 'chown root:sorvelin .*/var/lib/sorvelin' "$WORK/calls" || fail "postinst did not give /var/lib/sorvelin to the group"
# Configuring again (reconfigure, upgrade) changes nothing and fails nowhere.
run_script "$HAND" postinst configure "$VERSION" || fail "postinst failed on a second run"
cmp -s "$HAND$link" "$WORK/hand-settings" || fail "a second postinst changed the settings"
ok "installing over a hand-made station keeps its settings behind the link"

# Both a hand-made file and settings behind the link: the one in use stays, the other is kept beside it.
BOTH="$WORK/both"
mkdir -p "$BOTH/opt/sorvelin" "$BOTH/var/lib/sorvelin"
echo "eski" >"$BOTH/opt/sorvelin/dvayarlar.ini"
echo "kullanilan" >"$BOTH/var/lib/sorvelin/dvayarlar.ini"
run_script "$BOTH" preinst upgrade 1.0.0.0 2>"$WORK/preinst.log" || fail "preinst upgrade failed"
[ "$(cat "$BOTH/var/lib/sorvelin/dvayarlar.ini")" = kullanilan ] || fail "preinst replaced the settings in use"
kept=("$BOTH"/var/lib/sorvelin/dvayarlar.ini.opt.*)
[ -f "${kept[0]}" ] && [ "$(cat "${kept[0]}")" = eski ] || fail "preinst lost the hand-made settings"
grep -qF "$BOTH/var/lib/sorvelin/dvayarlar.ini zaten var ve kullanılmaya devam ediyor; elle kurulmuş $BOTH/opt/sorvelin/dvayarlar.ini, ${kept[0]} olarak saklandı" "$WORK/preinst.log" ||
  fail "preinst did not say which file stays and where the other went: $(cat "$WORK/preinst.log")"
[ ! -e "$BOTH/opt/sorvelin/dvayarlar.ini" ] || fail "preinst left the plain file for dpkg to overwrite"

# An upgrade of the package itself leaves the link and the settings alone.
run_script "$HAND" preinst upgrade "$VERSION" || fail "preinst upgrade over the package failed"
[ -L "$HAND/opt/sorvelin/dvayarlar.ini" ] && cmp -s "$HAND$link" "$WORK/hand-settings" ||
  fail "preinst upgrade touched the link or the settings"

# An administrator's override of the folder's rights wins.
OVR="$WORK/override"
mkdir -p "$OVR/var/lib/sorvelin"
chmod 750 "$OVR/var/lib/sorvelin"
touch "$WORK/override-set"
run_script "$OVR" postinst configure || fail "postinst with an override failed"
rm "$WORK/override-set"
[ "$(stat -c %a "$OVR/var/lib/sorvelin")" = 750 ] || fail "postinst ignored dpkg-statoverride"

# The kiosk unit's user: made once, in the settings' group, with a home of its own that no member of the
# group can write, and in the groups of the screen, the input devices and the sound that the system has.
KIOSK="$WORK/kiosk"
mkdir -p "$KIOSK"
printf 'group video\ngroup input\ngroup audio\n' >"$WORK/known" # no group render on this system
: >"$WORK/calls"
run_script "$KIOSK" postinst configure || fail "postinst configure on a fresh system failed"
unit_user=$(desktop_key "$kiosk_unit" User)
expected_calls=$(cat <<EOF
addgroup --quiet --system sorvelin
adduser --quiet --system --ingroup sorvelin --home /var/lib/sorvelin-kiosk --no-create-home --shell /usr/sbin/nologin --gecos Sorvelin fiyat gör istasyonu $unit_user
chown $unit_user: $KIOSK/var/lib/sorvelin-kiosk
adduser --quiet $unit_user video
adduser --quiet $unit_user input
adduser --quiet $unit_user audio
EOF
)
got_calls=$(grep -vE '^(getent|chown root:sorvelin) ' "$WORK/calls" || true)
[ "$got_calls" = "$expected_calls" ] || fail "postinst on a fresh system: expected
$expected_calls
got
$got_calls"
[ "$(stat -c %a "$KIOSK/var/lib/sorvelin-kiosk" 2>/dev/null)" = 700 ] ||
  fail "the kiosk user's home has mode '$(stat -c %a "$KIOSK/var/lib/sorvelin-kiosk" 2>/dev/null)'"
# Installed, not enabled, and nothing told systemd anything under another root.
! grep -q '^systemctl' "$WORK/calls" || fail "postinst called systemctl: $(grep '^systemctl' "$WORK/calls")"
# Configured again with the user there (an upgrade, or a user made by hand): no new user, its home kept.
printf 'group sorvelin\npasswd sorvelin\ngroup video\ngroup input\ngroup render\ngroup audio\n' >"$WORK/known"
chmod 750 "$KIOSK/var/lib/sorvelin-kiosk"
: >"$WORK/calls"
run_script "$KIOSK" postinst configure "$VERSION" || fail "postinst configure with the user there failed"
! grep -qE '^(addgroup|adduser --quiet --system|chown sorvelin)' "$WORK/calls" ||
  fail "postinst made the user or its home again: $(cat "$WORK/calls")"
grep -qx "adduser --quiet sorvelin render" "$WORK/calls" || fail "postinst left out a group the system has: $(cat "$WORK/calls")"
[ "$(stat -c %a "$KIOSK/var/lib/sorvelin-kiosk")" = 750 ] || fail "postinst changed an existing home's rights"
# Purge takes the home, which holds nothing of the shop's, and keeps the settings.
echo "kullanilan" >"$KIOSK/var/lib/sorvelin/dvayarlar.ini"
mkdir -p "$KIOSK/var/lib/sorvelin-kiosk/.cache/fontconfig"
run_script "$KIOSK" postrm purge || fail "postrm purge with the kiosk user's home failed"
[ ! -e "$KIOSK/var/lib/sorvelin-kiosk" ] || fail "postrm purge left the kiosk user's home"
[ "$(cat "$KIOSK/var/lib/sorvelin/dvayarlar.ini")" = kullanilan ] || fail "postrm purge touched the settings"
ok "the kiosk user: made once in the settings' group, its own home, the device groups the system has"

# Remove and purge keep the shop's settings; purge takes away only an empty folder.
run_script "$HAND" postrm remove || fail "postrm remove failed"
run_script "$HAND" postrm purge || fail "postrm purge failed"
cmp -s "$HAND$link" "$WORK/hand-settings" || fail "postrm deleted the shop's settings"
EMPTY="$WORK/empty"
mkdir -p "$EMPTY/var/lib/sorvelin"
run_script "$EMPTY" postrm purge || fail "postrm purge of an empty folder failed"
[ ! -e "$EMPTY/var/lib/sorvelin" ] || fail "postrm purge left an empty /var/lib/sorvelin"
run_script "$WORK/nothing" postrm purge || fail "postrm purge without a settings folder failed"
ok "maintainer scripts: settings moved, kept and never deleted; rights set once and overridable"

# --- dpkg itself, into a root of its own (the scripts under DPKG_ROOT, with the same stand-ins): an empty
# /opt that was there before the package is there after its removal.
R="$WORK/dpkg-root"
mkdir -p "$R/var/lib/dpkg/info" "$R/var/lib/dpkg/updates" "$R/opt"
touch "$R/var/lib/dpkg/status" "$R/var/lib/dpkg/available"
[ "$ARCH" = "$(dpkg --print-architecture)" ] || dpkg --root="$R" --add-architecture "$ARCH"
dpkg_force=(--force-script-chrootless --force-depends)
[ "$(id -u)" -eq 0 ] || dpkg_force+=(--force-not-root)
if PATH="$STUBS:$PATH" dpkg --root="$R" "${dpkg_force[@]}" -i "$DEB" >"$WORK/dpkg.log" 2>&1 &&
  [ -x "$R/opt/sorvelin/sorvelin" ]; then
  [ -f "$R/usr/lib/systemd/system/sorvelin-kiosk.service" ] || fail "dpkg -i did not install the kiosk unit"
  enabled=$(find "$R/etc" -name 'sorvelin-kiosk.service' 2>/dev/null || true)
  [ -z "$enabled" ] || fail "installing enabled the kiosk unit: $enabled"
  PATH="$STUBS:$PATH" dpkg --root="$R" "${dpkg_force[@]}" -r sorvelin >>"$WORK/dpkg.log" 2>&1 ||
    fail "dpkg -r: $(cat "$WORK/dpkg.log")"
  [ -d "$R/opt" ] || fail "removing the package deleted the empty /opt that was there before"
  [ ! -e "$R/opt/sorvelin" ] || fail "removing the package left /opt/sorvelin"
  [ ! -e "$R/usr/lib/systemd/system/sorvelin-kiosk.service" ] || fail "removing the package left the kiosk unit"
else
  fail "dpkg -i: $(cat "$WORK/dpkg.log")"
fi
ok "dpkg installs the package with the kiosk unit not enabled, removes it, and /opt stays"

# --- the packaged executable, from a copy of its folder
STATION="$WORK/station"
cp -a "$APP" "$STATION"
BIN="$STATION/sorvelin"
if readelf -d "$BIN" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -qF -e "$BUILD" -e "$SRC"; then
  fail "the packaged executable looks for libraries in the build folder"
fi
if [ ${#EMU[@]} -gt 0 ]; then
  # ldd itself is the build machine's; the target's loader lists what it would load.
  "${EMU[@]}" -E LD_TRACE_LOADED_OBJECTS=1 "$BIN" >"$WORK/ldd.log" 2>&1 || fatal "the loader's list failed: $(cat "$WORK/ldd.log")"
else
  ldd "$BIN" >"$WORK/ldd.log" 2>&1 || fatal "ldd failed: $(cat "$WORK/ldd.log")"
fi
# The hardening dpkg-buildflags gives Debian's own packages: PIE, stack protector, fortified libc calls,
# full RELRO with immediate binding; and no debug sections shipped. On amd64 also control-flow protection
# (the program is marked IBT/SHSTK although Debian 12's start files are not); hardening-check knows only
# x86's form of it, so an arm64 program is judged without it.
if [ "$SHIPPED" -eq 1 ]; then
  CF=()
  [ "$ARCH" = amd64 ] || CF=(--nocfprotection)
  hardening-check "${CF[@]}" "$APP/sorvelin" >"$WORK/hardening.log" 2>&1 ||
    fail "hardening-check: $(cat "$WORK/hardening.log")"
  sed 's/^/  /' "$WORK/hardening.log"
  grep -qE 'Fortify Source functions: yes' "$WORK/hardening.log" || fail "no fortified libc call in the executable"
  readelf -SW "$APP/sorvelin" | grep -oE '\.z?debug_[a-z_]+' | sort -u >"$WORK/debug-sections" || true
  [ ! -s "$WORK/debug-sections" ] || fail "debug sections in the packaged executable: $(tr '\n' ' ' <"$WORK/debug-sections")"
  ok "the packaged executable is hardened and stripped"
fi
! grep -q 'not found' "$WORK/ldd.log" || fail "unresolved libraries: $(grep 'not found' "$WORK/ldd.log")"

# As installed, the settings are reached through the link; here it leads into the test's own folder.
mkdir -p "$WORK/state"
ln -sfn "$WORK/state/dvayarlar.ini" "$STATION/dvayarlar.ini"
printf '[DatabaseName]\r\nserver=127.0.0.1\r\n' >"$WORK/state/dvayarlar.ini"

command -v Xvfb >/dev/null || fatal "Xvfb is missing (package xvfb)"
command -v xdotool >/dev/null || fatal "xdotool is missing (package xdotool)"
start_xvfb "$WORK" 1024x768 || fatal "no display"
export XDG_CONFIG_HOME="$WORK/config"
"${EMU[@]}" "$BIN" >"$WORK/station.log" 2>&1 &
STATION_PID=$!
has_station_window() { xdotool search --name '^DorVAKEN Sorvelin$' >/dev/null 2>&1; }
if wait_for 30 has_station_window; then
  kill -TERM "$STATION_PID"
  set +e; wait "$STATION_PID"; rc=$?; set -e
  STATION_PID=
  [ "$rc" -eq 0 ] || fail "SIGTERM ended the packaged station with $rc: $(cat "$WORK/station.log")"
  ok "the packaged executable starts from a copy of its folder and ends with 0 on SIGTERM"
else
  fail "the packaged executable showed no window: $(cat "$WORK/station.log")"
fi

[ "$failures" -eq 0 ] || { echo "deb package: $failures failure(s)" >&2; exit 1; }
echo "deb package: all checks passed"
