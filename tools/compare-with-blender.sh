#!/usr/bin/env bash
# Renders one frame of a variant with velumo and the same frame of its exported cloth in
# Blender's Cycles on the CPU (same light position, a matte material of the same diffuse grey and
# self illumination), and puts the two side by side, ours on the left, for a person to judge the
# shading. Not part of the tests; skipped with a message when blender is not installed.
#   tools/compare-with-blender.sh [--variant theatre] [--frame 60] [--size 960x540]
#       [--samples 64] [--out DIR] [-- extra velumo options, e.g. --set "Rotate UV=30"]
# The light controls ("Rotate UV", "Rotate WV") and "Diffuse" and "Self illumination" are read
# from the extra options when given there as --set "NAME=VALUE"; otherwise their defaults.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
variant=theatre frame=60 size=960x540 samples=64 out=compare-blender
velumo=${VELUMO:-$here/../build/native/bin/velumo}
while [ $# -gt 0 ]; do
  case "$1" in
    --variant) variant=$2; shift 2 ;;
    --frame) frame=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --samples) samples=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "compare-with-blender: unknown option $1" >&2; exit 2 ;;
  esac
done
extra=("$@")

if ! command -v blender > /dev/null 2>&1; then
  echo "compare-with-blender: blender is not installed; nothing compared (apt-get install blender)"
  exit 0
fi
if [ ! -x "$velumo" ]; then
  echo "compare-with-blender: no velumo at $velumo (build the native preset, or set VELUMO)" >&2
  exit 1
fi

# A control's value from the extra options, or its default.
setting() {
  local name=$1 value=$2 i
  for ((i = 0; i < ${#extra[@]}; i++)); do
    if [ "${extra[$i]}" = "--set" ] && [ $((i + 1)) -lt ${#extra[@]} ]; then
      case "${extra[$((i + 1))]}" in "$name="*) value=${extra[$((i + 1))]#*=} ;; esac
    fi
  done
  echo "$value"
}
rotate_uv=$(setting "Rotate UV" 0)
rotate_wv=$(setting "Rotate WV" 45)
diffuse_hex=$(setting "Diffuse" "#808080")
self_percent=$(setting "Self illumination" 25)
read -r light_x light_y light_z diffuse self < <(python3 - "$rotate_uv" "$rotate_wv" \
    "$diffuse_hex" "$self_percent" <<'EOF'
import math, sys
u, w = (float(a) * 3.141592 / 180 for a in sys.argv[1:3])
# As the plug-ins place the light: 2000 units out, turned by "Rotate UV", raised by "Rotate WV".
r = math.cos(w) * 2000
print(math.cos(u) * r, math.sin(u) * r, math.sin(w) * 2000,
      int(sys.argv[3].lstrip("#")[0:2], 16) / 255, float(sys.argv[4]) / 100)
EOF
)

mkdir -p "$out"
padded=$(printf "%04d" "$frame")
# Both from the same run's frame: the cloth is simulated up to it in order.
common=(--frame "$frame" --size "$size" --set "Time dependent preview=on" --set "Rendering mode=Phong"
        "${extra[@]}")
"$velumo" render "$variant" "${common[@]}" -q -o "$out/velumo.####.png"
"$velumo" export "$variant" "${common[@]}" -q -o "$out/cloth.####.obj"
blender -b --factory-startup -noaudio --python-exit-code 1 -P "$here/blender_frame.py" -- \
  "$out/cloth.$padded.obj" "$out/cycles.$padded.png" "${size%x*}" "${size#*x}" \
  "$light_x" "$light_y" "$light_z" "$diffuse" "$self" "$samples" > "$out/blender.log" 2>&1 ||
  { echo "compare-with-blender: blender failed; see $out/blender.log" >&2; exit 1; }

if command -v convert > /dev/null 2>&1; then
  # Each over black, as Cycles' film and Vexel3D's target are transparent around the cloth.
  convert \( "$out/velumo.$padded.png" -background black -flatten \) \
    \( "$out/cycles.$padded.png" -background black -flatten \) +append \
    "$out/side-by-side.$padded.png"
  echo "compare-with-blender: $out/side-by-side.$padded.png (velumo left, Cycles right)"
else
  echo "compare-with-blender: $out/velumo.$padded.png and $out/cycles.$padded.png" \
    "(ImageMagick's convert puts them side by side)"
fi
