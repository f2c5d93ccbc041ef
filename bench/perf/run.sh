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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
echo "render_png_over_null: $(ratio "$best_png" "$best_null") (target <= 1.25)"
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
