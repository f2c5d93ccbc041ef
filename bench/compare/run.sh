#!/usr/bin/env bash
# Every comparison and end-to-end figure of the native build in one run: the compare_* programs
# (cloth against Blender and the repulsion figures, the rasteriser against llvmpipe) and
# bench/perf/run.sh (velumo to PNG against null, pre-roll against in-order, step and frame
# costs, the frei0r filter in FFmpeg against velumo render, the 1000 x 1000 theatre natively and
# under Wine). One "name: value" line per figure, every ratio first with its target, then the
# figures, each time figure with the peak memory (max RSS) of the process that measured it.
# Progress and notes of the programs go to standard error. A program that fails makes the
# exit status non-zero, and none of its figures is printed.
#   bench/compare/run.sh [build folder]     (default: build/native beside this checkout)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../../build/native}"
bin="$build/bin"
shopt -s nullglob
programs=("$bin"/compare_*)
if [ ${#programs[@]} -eq 0 ]; then
    echo "no comparison programs in $bin: build the native preset first" >&2
    exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The targets that the ratios are held to; a ratio without one says so.
target_of() {
    case "$1" in
        render_png_over_null) echo "target <= 1.25" ;;
        preroll_over_inorder) echo "target within 0.90..1.10" ;;
        repulsion_theatre_all_pairs_over_grid_ratio) echo "target >= 30" ;;
        repulsion_per_node_1000x1000_over_40x40_ratio) echo "target <= 3" ;;
        cloth_blender_over_theatre_frame_time_ratio) echo "target >= 50" ;;
        cloth_blender_200x200_over_theatre_200x200_frame_time_ratio) echo "target >= 200" ;;
        step_per_node_1000x1000_over_40x40_ratio) echo "target <= 2" ;;
        raster_ratio_llvmpipe_over_vexel_*) echo "target >= 2" ;;
        raster_untextured_ratio_llvmpipe_over_vexel_*) echo "target >= 2" ;;
        frei0r_ffmpeg_over_velumo_ratio) echo "target <= 1.2" ;;
        raster_hq_shadow_cost_ratio*) echo "target <= 1.3" ;;
        *) echo "no target set" ;;
    esac
}

# Adds what a line lacks: its target to a ratio, the program's peak memory to a time. Lines
# that already carry a note in parentheses (bench/perf/run.sh's) keep it.
annotate() {  # program max-rss-kB
    local name value
    while IFS= read -r line; do
        name=${line%%: *}
        value=${line#*: }
        if [[ $line != *": "* || $value == *"("* ]]; then
            echo "$line"
        elif [[ $name == *ratio* || $name == *_over_* ]]; then
            echo "$line ($(target_of "$name"))"
        elif [[ $name =~ (^|_)(s|ms|us|ns|seconds)(_|$) ]]; then
            echo "$line (max RSS of $1 and its children: $2 kB)"
        else
            echo "$line"
        fi
    done
}

status=0
for program in "${programs[@]}"; do
    [ -x "$program" ] || continue
    name="$(basename "$program")"
    echo "running $name" >&2
    if /usr/bin/time -f '%M' -o "$work/rss" "$program" >"$work/out"; then
        annotate "$name" "$(tail -n 1 "$work/rss")" <"$work/out" >>"$work/figures"
    else
        echo "$name failed; its figures are left out" >&2
        status=1
    fi
done
echo "running bench/perf/run.sh" >&2
if "$here/../perf/run.sh" "$build" >"$work/out"; then
    annotate bench/perf/run.sh "" <"$work/out" >>"$work/figures"
else
    echo "bench/perf/run.sh failed; its figures are left out" >&2
    status=1
fi

touch "$work/figures"
is_ratio='^[^:]*(ratio|_over_)[^:]*:'
grep -E "$is_ratio" "$work/figures"
grep -vE "$is_ratio" "$work/figures"
exit $status
