#!/usr/bin/env bash
# Installs what the build needs, builds the native target and renders the built-in example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps.sh
cmake --preset native > /dev/null
cmake --build --preset native
exec build/native/bin/velumo demo "$@"
