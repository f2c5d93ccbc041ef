#!/usr/bin/env bash
# Installs what the builds need, then configures, builds and tests both targets (and the
# sanitizer build). Run from anywhere, as root on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps.sh
export WINEDEBUG=-all
for preset in native windows native-asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset"
done
status=0
for preset in native windows native-asan; do
  echo "== $preset: test"
  ctest --preset "$preset" || status=1
done
echo "== fuzz: configure, build and run"
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz
bash tools/run-fuzzers.sh || status=1
exit $status
