#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, starts a private Firebird server on loopback, runs every test, and
# does it all a second time under AddressSanitizer + UndefinedBehaviorSanitizer; the second tree compiles
# while the first one's tests run. Exits non-zero on any failure; the server is stopped by its PID
# whatever happened. SORVELIN_TEST_JOBS sets how many tests run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

"$ROOT/scripts/deps.sh"

JOBS=$(nproc)
RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/sorvelin-test.XXXXXX")
FB_DIR="$RUN_DIR/firebird"

. "$ROOT/scripts/lib/testserver.sh"
ASAN_BUILD=
cleanup() {
  if [ -n "$ASAN_BUILD" ]; then kill -- "-$ASAN_BUILD" 2>/dev/null || true; wait "$ASAN_BUILD" 2>/dev/null || true; fi
  stop_test_server "$FB_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
start_test_server "$FB_DIR"

configure() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja -DSORVELIN_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
}

# Most tests wait (on the server, on an X server, on a timer) more than they compute, so more of them run
# at once than there are cores. Each makes its own databases, folders, ports and displays.
TEST_JOBS=${SORVELIN_TEST_JOBS:-$((JOBS * 4))}

run_tests() {
  local dir=$1
  echo "== Testing $dir"
  local log="$RUN_DIR/ctest-$dir.log"
  ctest --test-dir "$ROOT/$dir" -j "$TEST_JOBS" --output-on-failure --no-tests=error 2>&1 | tee "$log" && return 0
  # LeakSanitizer's own tracer now and then crashes while it stops a process's threads at exit ("Tracer
  # caught signal 11", "LeakSanitizer has encountered a fatal error"; GCC 12, glibc 2.36): the checker
  # failed, not the test. Only then do the failed tests run again, and they must all pass.
  # The crash does not follow the test: a rerun alone was seen to crash the tracer again, so up to three.
  local attempt
  for attempt in 1 2 3; do
    grep -q "LeakSanitizer has encountered a fatal error" "$log" || return 1
    echo "== LeakSanitizer's tracer crashed; the failed tests run again ($attempt of 3)"
    ctest --test-dir "$ROOT/$dir" --rerun-failed --output-on-failure 2>&1 | tee "$log.again" && return 0
    mv "$log.again" "$log"
  done
  # On a loaded machine the tracer was seen to crash on one test four times in a row. A test whose every
  # failure was that crash (no leak reported, no other fault) runs once more without the leak check, so
  # AddressSanitizer and UndefinedBehaviorSanitizer still check it, and the run names it; any other
  # failure fails the run.
  local name out
  while IFS= read -r name; do
    name=${name#*:}
    out=$(ctest --test-dir "$ROOT/$dir" -R "^$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$name")\$" \
      --output-on-failure --no-tests=error 2>&1 </dev/null) && continue
    echo "$out"
    if ! grep -q "LeakSanitizer has encountered a fatal error" <<<"$out" || grep -q "detected memory leaks" <<<"$out"; then
      return 1
    fi
    echo "== $name: LeakSanitizer's tracer crashed at every run; once more without the leak check"
    ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest --test-dir "$ROOT/$dir" \
      -R "^$(sed 's/[][\\.*^$+?(){}|]/\\&/g' <<<"$name")\$" --output-on-failure --no-tests=error </dev/null || return 1
  done <"$ROOT/$dir/Testing/Temporary/LastTestsFailed.log"
  return 0
}

# Release, not RelWithDebInfo: debug information made two fifths of the first tree's compile time, and a
# failing test is read from its output. The benchmarks are compiled once, in the first tree.
configure build -DCMAKE_BUILD_TYPE=Release
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DSORVELIN_SANITIZE=ON -DSORVELIN_BUILD_BENCH=OFF
echo "== Building build"
cmake --build "$ROOT/build" -j "$JOBS"

# The sanitizer tree compiles while the first tree's tests run, since those leave the cores idle much of
# the time. In a session of its own, so that a failure stops the whole build by its group's id.
echo "== Building build-asan alongside; its output follows the tests of build"
setsid -w cmake --build "$ROOT/build-asan" -j "$JOBS" >"$RUN_DIR/build-asan.log" 2>&1 &
ASAN_BUILD=$!
run_tests build
status=0
wait "$ASAN_BUILD" || status=$?
ASAN_BUILD=
cat "$RUN_DIR/build-asan.log"
[ "$status" -eq 0 ] || { echo "The build of build-asan failed" >&2; exit 1; }

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_tests build-asan

echo "All tests passed in both builds."
