#!/usr/bin/env bash
# End-to-end figures, ratios first, one "name: value" line each, with the peak memory (max RSS)
# of the process that measured it:
#   render_png_over_null   velumo render theatre 1920x1080 frames 0-99 to PNG over the same to null:
#   preroll_over_inorder   time per step of the pre-roll of frame 250 over the in-order path's
#                          simulation alone
#   step_ns_per_node       forces, integration, ten relaxation passes and normals, 40 x 40 sheets
#   frame_copies_*         two world copies in and one out of a 1920x1080 frame
#   frame_through_main     one theatre frame after the first, 1920x1080, through `main`
# Usage: bench/perf/run.sh [build/native]
set -euo pipefail
build=${1:-build/native}
bin=$build/bin
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Runs a command, keeping its standard output; prints "seconds max_rss_kB".
measure() {
    /usr/bin/time -f '%e %M' -o "$out/time" "$@" >"$out/stdout" 2>/dev/null
    cat "$out/time"
}

# A Google Benchmark's column for one benchmark: real_time, cpu_time or a counter.
column() {  # benchmark-name column
    awk -F, -v name="\"$1\"" -v want="$2" '
        NR == 1 { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); if ($i == want) c = i } next }
        $1 == name { print $c }' "$out/stdout"
}

bench() {  # program filter -> sets rss
    read -r _ rss < <(measure "$bin/$1" --benchmark_filter="$2" --benchmark_format=csv)
}

# 1. PNG against null: three runs of each, alternating, best wall time of each kind.
best_png=inf best_null=inf rss_png=0 rss_null=0
frames=$out/frames
mkdir -p "$frames"
for _ in 1 2 3; do
    read -r t m < <(measure "$bin/velumo" render theatre --size 1920x1080 --frames 0-99 --quiet -o null:)
    best_null=$(awk -v a="$best_null" -v b="$t" 'BEGIN { print (b < a || a == "inf") ? b : a }')
    rss_null=$m
    read -r t m < <(measure "$bin/velumo" render theatre --size 1920x1080 --frames 0-99 --quiet \
        -o "$frames/curtain.####.png")
    best_png=$(awk -v a="$best_png" -v b="$t" 'BEGIN { print (b < a || a == "inf") ? b : a }')
    rss_png=$m
done

# 2. Pre-roll against the in-order path.
bench preroll_bench 'BM_(PrerollStep|InOrderStep)'
preroll=$(column BM_PrerollStep/iterations:3/manual_time real_time)
inorder_total=$(column BM_InOrderStep/iterations:3/manual_time real_time)
rss_preroll=$rss
bench inorder_step_bench BM_InOrderSimulationStep
inorder_sim=$(column BM_InOrderSimulationStep/iterations:3 real_time)  # ms per 1,000 = us per step
rss_inorder=$rss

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
echo "render_png_s: $best_png (max RSS ${rss_png} kB)"
echo "render_null_s: $best_null (max RSS ${rss_null} kB)"
echo "preroll_step_us: $preroll (max RSS ${rss_preroll} kB)"
echo "inorder_simulation_step_us: $inorder_sim (max RSS ${rss_inorder} kB)"
echo "inorder_total_step_us: $inorder_total (with 250 frames drawn at 192x108; max RSS ${rss_preroll} kB)"
echo "step_ns_per_node: $step_ns (max RSS ${rss_step} kB)"
# A step reads and writes each 16-byte node record a fixed number of times: forces read the
# normal and both positions and write the force (64 B), integration reads two positions and the
# force and writes one (64 B), each relaxation pass reads and writes the positions (32 B) and
# reads the 12-byte links (about 2.9 per node), normals read positions and write normals (32 B).
echo "step_bytes_per_node: $(awk 'BEGIN { printf "%.0f", 64 + 64 + 10 * (32 + 12 * 2.9) + 32 }')"
echo "frame_copies_8bit_ms: $copies8 (max RSS ${rss_render} kB)"
echo "frame_copies_16bit_ms: $copies16 (max RSS ${rss_render} kB)"
echo "frame_through_main_ms: $frame (max RSS ${rss_render} kB)"
