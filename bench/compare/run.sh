#!/usr/bin/env bash
# Runs every comparison program of the native build and prints one "name: value" line per figure,
# ratios first. Progress and notes of the programs go to standard error.
#   bench/compare/run.sh [build folder]     (default: build/native beside this checkout)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../../build/native}"
bin="$build/bin"
shopt -s nullglob
programs=("$bin"/compare_*)
if [ ${#programs[@]} -eq 0 ]; then
    echo "no comparison programs in $bin: build the native preset first" >&2
    exit 1
fi
figures="$(mktemp)"
trap 'rm -f "$figures"' EXIT
status=0
for program in "${programs[@]}"; do
    [ -x "$program" ] || continue
    echo "running $(basename "$program")" >&2
    "$program" >>"$figures" || { echo "$(basename "$program") failed" >&2; status=1; }
done
grep -E '^[^:]*ratio[^:]*:' "$figures" || true
grep -vE '^[^:]*ratio[^:]*:' "$figures" || true
exit $status
