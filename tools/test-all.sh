#!/usr/bin/env bash
# Installs what the builds need, then configures, builds and tests every target (Linux, 32-bit and
# 64-bit Windows), the sanitizer build and the fuzzers. Run from anywhere, as root on a fresh Debian
# machine.
#
# The work is a list of steps. `step NAME COMMAND...` runs one now; `start NAME COMMAND...` starts
# one beside the others and `wait_steps` waits for all started ones, printing each one's output
# whole once it is done. A step whose output holds a CTest summary adds to the test counts. To add
# a step, add one line with one of these.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps.sh
export WINEDEBUG=-all

status=0
passed=0
failed=0
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
started=()

# Adds the CTest summary of a log to the counts; a step that failed without one counts as failed.
count() {
  local log=$1 code=$2 summary f t
  # "NN% tests passed, F tests failed out of T"
  if summary=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1); then
    f=$(echo "$summary" | awk '{print $1}'); t=$(echo "$summary" | awk '{print $6}')
    passed=$((passed + t - f)); failed=$((failed + f))
  elif [ "$code" -ne 0 ]; then
    failed=$((failed + 1))
  fi
  [ "$code" -eq 0 ] || status=1
}

step() {
  local name=$1 code=0
  shift
  echo "== $name"
  "$@" 2>&1 | tee "$logs/$name.log" || code=$?
  count "$logs/$name.log" "$code"
}

start() {
  local name=$1
  shift
  echo "== $name: started"
  ( SECONDS=0; code=0; "$@" > "$logs/$name.log" 2>&1 || code=$?
    echo "$code" > "$logs/$name.code"; echo "== $name: done in ${SECONDS}s" >> "$logs/$name.log" ) &
  started+=("$name")
}

wait_steps() {
  wait
  local name
  for name in "${started[@]}"; do
    echo "== $name"
    cat "$logs/$name.log"
    count "$logs/$name.log" "$(cat "$logs/$name.code")"
  done
  started=()
}

build() { cmake --preset "$1" > /dev/null && cmake --build --preset "$1"; }

# Wine's server and services outlive the test that started them and hold its output open until
# they exit, a few seconds after the last Wine program; none may be left from earlier work. Each
# Windows build has a Wine prefix (and so a server) of its own, so both can be tested at once.
windows_test() {
  WINEPREFIX="$PWD/build/$1/wine" wineserver -k > /dev/null 2>&1 < /dev/null || true
  ctest --preset "$1"
}

# The two Windows builds are mostly a compiler's waiting on one file at a time: build them beside
# the Linux ones. Their tests mostly wait on Wine, so they run beside the sanitizer build's.
start "windows: build" build windows
start "windows64: build" build windows64
step "native: build" build native
step "native-asan: build" build native-asan
step "fuzz: build" build fuzz
wait_steps
step "windows: package" cmake --build --preset windows64 --target windows_package

step "native: test" ctest --preset native
start "windows: test" windows_test windows
start "windows64: test" windows_test windows64
start "fuzz: run" bash tools/run-fuzzers.sh
step "native-asan: test" ctest --preset native-asan
wait_steps

echo "tests: $passed passed, $failed failed"
exit $status
