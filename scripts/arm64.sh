#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The station for arm64 boards, made on this amd64 machine: installs what is missing (the arm64 libraries
# through Debian's multiarch, the cross compilers, qemu-user-static), cross-builds the station, its tests and
# benchmarks in build-arm64/ with cmake/toolchain-arm64.cmake, makes sorvelin_<version>_arm64.deb there, and
# runs the tests under qemu-aarch64-static against a private Firebird server on loopback (the server and
# the X servers stay the machine's own). Prints the test summary and how long each part took; exits
# non-zero on any failure. SORVELIN_TEST_JOBS sets how many tests run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD="$ROOT/build-arm64"
JOBS=$(nproc)

declare -a TIMES=()
part_start=$SECONDS
part_done() { TIMES+=("$(printf '%-22s %4d s' "$1" $((SECONDS - part_start)))"); part_start=$SECONDS; }
report_times() {
  [ ${#TIMES[@]} -gt 0 ] || return 0
  echo "== Time per part"
  printf '  %s\n' "${TIMES[@]}"
}

# ---- what the cross build needs
# firebird-dev has no multiarch form: its amd64 header serves, with the arm64 libfbclient.so.2. The Wayland
# protocols' code is written by this machine's wayland-scanner (libwayland-bin, with the amd64
# libwayland-dev of scripts/deps.sh) from the architecture-free wayland-protocols; the arm64 station's
# Wayland platform plugin (qt6-wayland:arm64) is for its test under the machine's own sway.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "== Adding the arm64 architecture to dpkg"
  if [ "$(id -u)" -eq 0 ]; then dpkg --add-architecture arm64; else sudo dpkg --add-architecture arm64; fi
fi
"$ROOT/scripts/deps.sh" crossbuild-essential-arm64 qemu-user-static \
  qt6-base-dev:arm64 libgl-dev:arm64 libxcb1-dev:arm64 libxcb-screensaver0-dev:arm64 libxcb-dpms0-dev:arm64 libsystemd-dev:arm64 \
  qt6-base-private-dev:arm64 libwayland-dev:arm64 qt6-wayland:arm64 \
  libfbclient2:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libxlsxwriter-dev:arm64 \
  libespeak-ng-dev:arm64 espeak-ng-data:arm64 libpulse-dev:arm64 libasound2-dev:arm64 \
  qt6-image-formats-plugins:arm64
QEMU=$(command -v qemu-aarch64-static) || { echo "qemu-aarch64-static is missing" >&2; exit 1; }
part_done "apt"

# ---- configure and build
cmake -S "$ROOT" -B "$BUILD" -G Ninja --toolchain "$ROOT/cmake/toolchain-arm64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DSORVELIN_WARNINGS_AS_ERRORS=ON >/dev/null
echo "== Building $BUILD"
cmake --build "$BUILD" -j "$JOBS"
part_done "configure + build"

# ---- the package
echo "== Packaging"
rm -f "$BUILD"/sorvelin_*_arm64.deb
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$BUILD" >"$BUILD/cpack.log" 2>&1 ||
  { cat "$BUILD/cpack.log" >&2; exit 1; }
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
DEB="$BUILD/sorvelin_${VERSION}_arm64.deb"
[ -f "$DEB" ] || { echo "cpack made no $DEB: $(cat "$BUILD/cpack.log")" >&2; exit 1; }
[ "$(dpkg-deb -f "$DEB" Architecture)" = arm64 ] || { echo "$DEB is not for arm64" >&2; exit 1; }
echo "package: $DEB, $(stat -c %s "$DEB") bytes"
dpkg-deb -I "$DEB" | sed 's/^/  /'
part_done "package"

# ---- the tests under emulation
RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/sorvelin-arm64.XXXXXX")
FB_DIR="$RUN_DIR/firebird"
. "$ROOT/scripts/lib/testserver.sh"
trap 'stop_test_server "$FB_DIR"' EXIT
trap 'exit 130' INT TERM
start_test_server "$FB_DIR"

# Emulated tests compute more than they wait: fewer at once than the native run.
TEST_JOBS=${SORVELIN_TEST_JOBS:-$((JOBS * 2))}
echo "== Testing $BUILD under $QEMU"
# make_shop_db tests the demo generator, a script of this machine's that the cross build does not touch.
# speech_e2e listens in real time for the voice within 2 s of a scan, which under an emulator measures the
# emulator; the arm64 voice's own tests (tests_ses) run.
status=0
ctest --test-dir "$BUILD" -j "$TEST_JOBS" --output-on-failure --no-tests=error -E '^(make_shop_db|speech_e2e)$' \
  2>&1 | tee "$RUN_DIR/ctest.log" || status=$?
part_done "tests (emulated)"

echo "== Summary"
echo "package: $DEB, $(stat -c %s "$DEB") bytes"
echo "Depends: $(dpkg-deb -f "$DEB" Depends)"
sed -n '/tests passed\|tests failed out of/,$p' "$RUN_DIR/ctest.log"
report_times
exit "$status"
