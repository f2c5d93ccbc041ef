#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz build for a bounded time on its corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
status=0
# A library a fuzzer links without coverage would be run blind: every one must carry it.
while read -r lib; do
  [ -n "$lib" ] || continue
  if ! nm -A "$lib" 2>/dev/null | grep '__sanitizer_cov_' > /dev/null; then
    echo "== fuzz: $lib has no coverage instrumentation"; status=1
  fi
done < build/fuzz/fuzz-libraries.txt
for fuzzer in build/fuzz/bin/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus=tests/fuzz/corpus/$name
  mkdir -p "$corpus"
  work=$(mktemp -d)
  echo "== fuzz $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" "$work" "$corpus" > "$work/log" 2>&1; then
    tail -40 "$work/log"; status=1
  else
    grep -E 'stat::number_of_executed_units' "$work/log" || true
  fi
  rm -rf "$work"
done
exit $status
