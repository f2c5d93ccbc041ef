#!/usr/bin/env bash
# Peak memory of a render to a movie over the same render to null:, for H.264 and ProRes at
# 1080p and 4K: one "name: ratio (movie MB / null MB)" line each, with the target 2.
# /usr/bin/time reports the larger of velumo and its ffmpeg, as both are waited for; the
# figure is that peak, of whichever process is larger. Needs ffmpeg with libx264.
# Usage: bench/perf/movie-memory.sh [build/native]      FRAMES=30 by default
set -euo pipefail
build=${1:-build/native}
velumo=$build/bin/velumo
frames=${FRAMES:-30}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

peak() {
    /usr/bin/time -f '%M' -o "$out/time" "$velumo" render theatre --size "$1" \
        --frames "0-$((frames - 1))" -o "$2" --quiet
    cat "$out/time"
}

for size in 1920x1080 3840x2160; do
    base=$(peak "$size" null:)
    for movie in mp4 mov; do
        got=$(peak "$size" "$out/m.$movie")
        awk -v n="movie_over_null_${movie}_$size" -v a="$got" -v b="$base" \
            'BEGIN { printf "%s: %.2f (%d MB / %d MB, target 2)\n", n, a / b, a / 1024, b / 1024 }'
    done
done
