#!/usr/bin/env bash
# End-to-end figures, ratios first, one "name: value" line each, each ratio with its target and
# each time with the peak memory (max RSS) of the process that measured it:
#   render_png_over_null   velumo render theatre 1920x1080 frames 0-99 to PNG over the same to null:
#                          (best of RUNS runs of each, alternating, so both see the same load)
#   preroll_over_inorder   time per step of the pre-roll of frame 250 over the in-order path's
#                          simulation alone (best of PREROLL_RUNS, 3 x RUNS by default)
#   step_ns_per_node       forces, integration, ten relaxation passes and normals, 40 x 40 sheets
#   frame_copies_*         two world copies in and one out of a 1920x1080 frame
#   frame_through_main     one theatre frame after the first, 1920x1080, through `main`
#   frei0r_ffmpeg_over_velumo_ratio
#                          FFmpeg applying the theatre's frei0r filter to a generated full-HD
#                          H.264 clip over `velumo render` of the same clip, frames and defaults;
#                          both decode the clip and both send the frames to null (best of RUNS
#                          runs of each, alternating)
#   theatre_1000x1000_frame_s, theatre_1000x1000_wine32_frame_s
#                          velumo render theatre 1920x1080 with 1000 x 1000 sheets, frames 0-9 to
#                          null:, the whole command's wall time over the 10 frames: natively, and
#                          beside it the same through the 32-bit Windows build under Wine (best of
#                          BIG_RUNS runs of each, 2 by default, alternating). WIN32_BUILD names
#                          that build (default: build/windows beside the native build); without
#                          it the Wine figure says why it is missing.
# A program that fails ends the script with a non-zero status and no figure from it.
# Usage: bench/perf/run.sh [build/native]        RUNS=5 by default
set -euo pipefail
build=${1:-build/native}
bin=$build/bin
runs=${RUNS:-5}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

fail() {
    echo "bench/perf/run.sh: $*" >&2
    exit 1
}

# Runs a command, its standard output kept in $out/stdout; sets seconds and rss (kB).
measure() {
    if ! /usr/bin/time -f '%e %M' -o "$out/time" "$@" >"$out/stdout" 2>"$out/stderr"; then
        cat "$out/stderr" >&2
        fail "$(basename "$1") failed"
    fi
    read -r seconds rss <"$out/time"
}

# A Google Benchmark's column for one benchmark: real_time, cpu_time or a counter.
column() {  # benchmark-name column
    local value
    value=$(awk -F, -v name="\"$1\"" -v want="$2" '
        NR == 1 { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); if ($i == want) c = i } next }
        $1 == name && c { print $c }' "$out/stdout")
    [ -n "$value" ] || fail "no $2 of $1"
    echo "$value"
}

bench() {  # program filter
    measure "$bin/$1" --benchmark_filter="$2" --benchmark_format=csv
}

faster() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# Keeps the smaller of the named variable's value (none yet: any) and a new one.
keep_best() {  # variable value
    if [ -z "${!1}" ] || faster "$2" "${!1}"; then printf -v "$1" '%s' "$2"; fi
}

# 1. PNG against null, alternating, best wall time of each kind with that run's peak memory.
frames=$out/frames
mkdir -p "$frames"
render=(render theatre --size 1920x1080 --frames 0-99 --quiet)
best_png='' best_null=''
for ((run = 1; run <= runs; ++run)); do
    echo "bench/perf/run.sh: velumo to null and to PNG, run $run of $runs" >&2
    measure "$bin/velumo" "${render[@]}" -o null:
    if [ -z "$best_null" ] || faster "$seconds" "$best_null"; then
        best_null=$seconds rss_null=$rss
    fi
    rm -f "$frames"/*.png
    measure "$bin/velumo" "${render[@]}" -o "$frames/curtain.####.png"
    if [ -z "$best_png" ] || faster "$seconds" "$best_png"; then
        best_png=$seconds rss_png=$rss
    fi
done
written=$(find "$frames" -name 'curtain.????.png' | wc -l)
[ "$written" -eq 100 ] || fail "the PNG render wrote $written frames, not 100"
png_bytes=$(find "$frames" -name 'curtain.????.png' -printf '%s\n' | awk '{ s += $1 } END { print s }')

# 2. Pre-roll against the in-order path: alternating runs, the best of each, since one run of
# either swings by a fifth on a machine that others share. A step now takes a few hundred
# microseconds, so each run is short and three times as many runs keep the best of each steady.
preroll_runs=${PREROLL_RUNS:-$((3 * runs))}
preroll='' inorder_total='' inorder_sim=''
for ((run = 1; run <= preroll_runs; ++run)); do
    bench preroll_bench 'BM_PrerollStep'
    # Each value is taken by an assignment of its own, so that a missing one stops the script.
    value=$(column BM_PrerollStep/iterations:3/manual_time real_time)
    keep_best preroll "$value"
    rss_preroll=$rss
    bench inorder_step_bench BM_InOrderSimulationStep
    value=$(column BM_InOrderSimulationStep/iterations:3 real_time)  # ms per 1,000 = us per step
    keep_best inorder_sim "$value"
    rss_inorder=$rss
done
# The in-order path with its frames drawn, for reference: once.
bench preroll_bench 'BM_InOrderStep'
inorder_total=$(column BM_InOrderStep/iterations:3/manual_time real_time)
rss_total=$rss

# 3. The rest of the step, per node, on the theatre's two 40 x 40 sheets.
bench cloth_step_bench 'BM_SimulationStep/layout:0/size:40/repulsion:0$'
step_ns=$(column BM_SimulationStep/layout:0/size:40/repulsion:0 per_node | awk '{ print $1 * 1e9 }')
rss_step=$rss

# 4. The frame's pixel copies and a whole frame through main.
bench render_bench 'BM_FramePixelCopies|BM_RenderThroughMain/0'
copies8=$(column BM_FramePixelCopies/0 real_time)
copies16=$(column BM_FramePixelCopies/1 real_time)
frame=$(column BM_RenderThroughMain/0 real_time)
rss_render=$rss

# 5. The frei0r filter inside FFmpeg against velumo render, on one clip both decode.
frei0r_ratio='' frei0r_skip=''
if ! command -v ffmpeg >/dev/null; then
    frei0r_skip="no ffmpeg on PATH"
elif [ ! -f "$bin/velumo_theatre.so" ]; then
    frei0r_skip="no $bin/velumo_theatre.so"
elif [[ $(ffmpeg -hide_banner -filters 2>/dev/null) != *" frei0r "* ]]; then
    frei0r_skip="this ffmpeg has no frei0r filter"
fi
if [ -z "$frei0r_skip" ]; then
    clip_frames=50
    clip=$out/clip.mp4
    ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=size=1920x1080:rate=25 \
        -frames:v $clip_frames -c:v libx264 -pix_fmt yuv420p "$clip" || fail "cannot make the clip"
    best_ffmpeg='' best_velumo=''
    for ((run = 1; run <= runs; ++run)); do
        echo "bench/perf/run.sh: the frei0r filter in ffmpeg and velumo render, run $run of $runs" >&2
        measure "$bin/velumo" render theatre --input "$clip" --frames 0-$((clip_frames - 1)) \
            --quiet -o null:
        if [ -z "$best_velumo" ] || faster "$seconds" "$best_velumo"; then
            best_velumo=$seconds rss_velumo=$rss
        fi
        # The frei0r filter takes RGBA; the build folder has the plug-in beside the filter.
        FREI0R_PATH=$bin measure ffmpeg -nostdin -hide_banner -loglevel error -i "$clip" \
            -vf format=rgba,frei0r=velumo_theatre -f null -
        if [ -z "$best_ffmpeg" ] || faster "$seconds" "$best_ffmpeg"; then
            best_ffmpeg=$seconds rss_ffmpeg=$rss
        fi
    done
    frei0r_ratio=$(awk -v a="$best_ffmpeg" -v b="$best_velumo" 'BEGIN { printf "%.3f", a / b }')
else
    echo "bench/perf/run.sh: the frei0r figures are left out: $frei0r_skip" >&2
fi

# 6. The largest mesh end to end, natively and through the 32-bit Windows build under Wine.
big_runs=${BIG_RUNS:-2}
big=(render theatre --size 1920x1080 --set "Mesh size X=1000" --set "Mesh size Y=1000"
     --frames 0-9 --quiet -o null:)
win32=${WIN32_BUILD:-$build/../windows}
wine_skip=''
if [ ! -f "$win32/bin/velumo.exe" ]; then
    wine_skip="no 32-bit Windows build at $win32 (cmake --preset windows && cmake --build --preset windows)"
elif ! command -v wine >/dev/null; then
    wine_skip="no wine on PATH"
fi
if [ -z "$wine_skip" ]; then
    # The build's own prefix, as its tests use; made once (wineboot) if the tests have not yet.
    # Wine takes only an absolute path for it.
    win32=$(cd "$win32" && pwd)
    export WINEDEBUG=-all WINEARCH=win32 WINEPREFIX=$win32/wine
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    sh "$here/../../cmake/wine-prefix.sh" || fail "cannot make the Wine prefix $WINEPREFIX"
fi
best_big='' best_wine=''
for ((run = 1; run <= big_runs; ++run)); do
    echo "bench/perf/run.sh: 1000 x 1000 sheets natively and under Wine, run $run of $big_runs" >&2
    measure "$bin/velumo" "${big[@]}"
    if [ -z "$best_big" ] || faster "$seconds" "$best_big"; then best_big=$seconds rss_big=$rss; fi
    [ -n "$wine_skip" ] && continue
    measure wine "$win32/bin/velumo.exe" "${big[@]}"
    if [ -z "$best_wine" ] || faster "$seconds" "$best_wine"; then
        best_wine=$seconds rss_wine=$rss
    fi
done
per_frame() { awk -v s="$1" 'BEGIN { printf "%.3f", s / 10 }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
echo "render_png_over_null: $(ratio "$best_png" "$best_null") (target <= 1.25)"
if [ -n "$frei0r_ratio" ]; then
    echo "frei0r_ffmpeg_over_velumo_ratio: $frei0r_ratio (target <= 1.2; ffmpeg ${best_ffmpeg} s, velumo ${best_velumo} s for $clip_frames frames)"
fi
echo "preroll_over_inorder: $(ratio "$preroll" "$inorder_sim") (target within 0.90..1.10)"
echo "render_png_s: $best_png (max RSS ${rss_png} kB; best of $runs)"
echo "render_null_s: $best_null (max RSS ${rss_null} kB; best of $runs)"
echo "render_png_kb_per_frame: $(awk -v b="$png_bytes" 'BEGIN { printf "%.0f", b / 100 / 1024 }')"
echo "preroll_step_us: $preroll (max RSS ${rss_preroll} kB; best of $preroll_runs)"
echo "inorder_simulation_step_us: $inorder_sim (max RSS ${rss_inorder} kB; best of $preroll_runs)"
echo "inorder_total_step_us: $inorder_total (with 250 frames drawn at 192x108; max RSS ${rss_total} kB)"
echo "step_ns_per_node: $step_ns (max RSS ${rss_step} kB)"
# A step reads and writes each 16-byte node record a fixed number of times: forces read the
# normal and both positions and write the force (64 B), integration reads two positions and the
# force and writes one (64 B), each relaxation pass reads and writes the positions (32 B) and
# reads the 12-byte links (about 2.9 per node), normals read positions and write normals (32 B).
echo "step_bytes_per_node: $(awk 'BEGIN { printf "%.0f", 64 + 64 + 10 * (32 + 12 * 2.9) + 32 }')"
echo "frame_copies_8bit_ms: $copies8 (max RSS ${rss_render} kB)"
echo "frame_copies_16bit_ms: $copies16 (max RSS ${rss_render} kB)"
echo "frame_through_main_ms: $frame (max RSS ${rss_render} kB)"
if [ -n "$frei0r_ratio" ]; then
    echo "frei0r_ffmpeg_s: $best_ffmpeg ($clip_frames frames of a 1920x1080 H.264 clip to null; max RSS ${rss_ffmpeg} kB; best of $runs)"
    echo "frei0r_velumo_s: $best_velumo (the same frames to null:; max RSS ${rss_velumo} kB; best of $runs)"
else
    echo "frei0r_ffmpeg_s: not measured ($frei0r_skip)"
fi
echo "theatre_1000x1000_frame_s: $(per_frame "$best_big") (target <= 0.5; max RSS ${rss_big} kB; best of $big_runs)"
if [ -z "$wine_skip" ]; then
    echo "theatre_1000x1000_wine32_frame_s: $(per_frame "$best_wine") (32-bit build under Wine; max RSS of wine ${rss_wine} kB; best of $big_runs)"
else
    echo "theatre_1000x1000_wine32_frame_s: not measured ($wine_skip)"
fi
