#!/usr/bin/env bash
# Installs what the builds need, then configures, builds and tests both targets, the sanitizer
# build and the fuzzers. Run from anywhere, as root on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps.sh
export WINEDEBUG=-all
for preset in native windows native-asan fuzz; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset"
done

# Wine's server and services outlive the test that started them and hold its output open until
# they exit, a few seconds after the last Wine program; none may be left from earlier work.
wineserver -k > /dev/null 2>&1 < /dev/null || true

status=0
passed=0
failed=0
log=$(mktemp)
for preset in native windows native-asan; do
  echo "== $preset: test"
  ctest --preset "$preset" 2>&1 | tee "$log" || status=1
  # "NN% tests passed, F tests failed out of T"
  if summary=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1); then
    f=$(echo "$summary" | awk '{print $1}'); t=$(echo "$summary" | awk '{print $6}')
    passed=$((passed + t - f)); failed=$((failed + f))
  else
    status=1
  fi
done
rm -f "$log"

echo "== fuzz: run"
bash tools/run-fuzzers.sh || status=1
[ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=$((failed + 1))
echo "tests: $passed passed, $failed failed"
exit $status
