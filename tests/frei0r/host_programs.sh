#!/usr/bin/env bash
# host_programs.sh HOST VARIANT VELUMO COMPARE FILTERS WORK
# Runs one variant's frei0r filter inside a real host program (ffmpeg, melt or gst) over a
# generated clip, with two controls set, and checks every frame against `velumo render` of the
# same controls and input. Fails when a frame differs, when a control does not reach the effect
# (the host's frames then equal a render without it), or when two instances in one process
# disturb each other (ffmpeg: two filters in one graph; melt: two clips with a filter each,
# rendered by two threads).
set -euo pipefail
host=$1 variant=$2 velumo=$3 compare=$4 filters=$5 work=$6
frames=12 size=160x120
export FREI0R_PATH=$filters
rm -rf "$work" && mkdir -p "$work" && cd "$work"

# Two controls per variant: velumo's name=value, the frei0r value, the GStreamer property.
case $variant in
  theatre) names=("Folding speed" "Rendering mode") shown=(8 Flat) f0r=(0.9 Flat)
           props=(folding-speed rendering-mode) element=frei0r-filter-velumo-theatre ;;
  tableau) names=("Motion speed" "Blind rrequency") shown=(5 Frequently) f0r=(0.75 Frequently)
           props=(motion-speed blind-rrequency) element=frei0r-filter-velumo-tableau ;;
  drape)   names=("Drape fixation" "Wind force") shown=("Top corners" 150) f0r=("Top corners" 0.75)
           props=(drape-fixation wind-force) element=frei0r-filter-velumo-drape ;;
  *) echo "unknown variant $variant" >&2; exit 2 ;;
esac
filter=velumo_$variant

ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc2=size=$size:rate=25 \
  -frames:v $frames -start_number 0 in.%04d.png

render() {  # render OUT [NAME=VALUE ...]
  local out=$1; shift
  local sets=()
  for s in "$@"; do sets+=(--set "$s"); done
  mkdir -p "$out"
  "$velumo" render "$variant" --input in.####.png --frames 0-$((frames - 1)) --fps 25 --quiet \
    "${sets[@]}" -o "$out/####.png"
}
render ref "${names[0]}=${shown[0]}" "${names[1]}=${shown[1]}"
render plain
render other "Check self intersection=on"
render only0 "${names[0]}=${shown[0]}"
render only1 "${names[1]}=${shown[1]}"

same() { "$compare" "$1" "$2" 0 >/dev/null; }
# Each control changes the picture, or this test could not see it missing.
for k in 0 1; do
  if same ref/$(printf %04d $((frames - 1))).png only$((1 - k))/$(printf %04d $((frames - 1))).png; then
    echo "\"${names[$k]}\" does not change the last frame; pick another value" >&2; exit 1
  fi
done

# checkFrames DIR FIRST REF: DIR's frames, numbered from FIRST, equal REF's frames 0..
failed=0
checkFrames() {
  local dir=$1 first=$2 ref=$3 n
  for ((n = 0; n < frames; n++)); do
    local got=$dir/$(printf %04d $((n + first))).png
    if [ ! -f "$got" ]; then echo "$host wrote no $got" >&2; failed=1; continue; fi
    "$compare" "$got" "$ref/$(printf %04d $n).png" 0 || failed=1
  done
}

# frei0r's positional list for FFmpeg: every default from the listing, with NAME VALUE pairs set.
ffmpegParams() {
  local listing defaults i values
  listing=$("$velumo" params "$variant" --frei0r)
  defaults=$(sed -n "s/^  frei0r=$filter:'\(.*\)'\$/\1/p" <<<"$listing")
  IFS='|' read -r -a values <<<"$defaults"
  while [ $# -gt 0 ]; do
    i=$(awk -v name="\"$1\"" 'index($0, name) { print $1; exit }' <<<"$listing")
    values[$i]=$2
    shift 2
  done
  (IFS='|'; echo "${values[*]}")
}

case $host in
  ffmpeg)
    params=$(ffmpegParams "${names[0]}" "${f0r[0]}" "${names[1]}" "${f0r[1]}")
    others=$(ffmpegParams "Check self intersection" y)
    mkdir -p out second
    # Two instances of the filter in one graph, drawing in turns: one with the two controls set,
    # one with its folds kept apart, whose neighbour lists the other must not see.
    ffmpeg -nostdin -hide_banner -loglevel error -framerate 25 -start_number 0 -i in.%04d.png \
      -filter_complex "[0]format=rgba,split[a][b];[a]frei0r=$filter:'$params'[x];[b]frei0r=$filter:'$others'[y]" \
      -map '[x]' -start_number 0 out/%04d.png -map '[y]' -start_number 0 second/%04d.png
    checkFrames out 0 ref
    checkFrames second 0 other
    ;;
  melt)
    # Two clips one after the other, each with a filter of its own: one with the two controls,
    # one with self intersection on.
    cat >project.mlt <<EOF
<mlt>
  <profile width="${size%x*}" height="${size#*x}" progressive="1" sample_aspect_num="1"
    sample_aspect_den="1" display_aspect_num="4" display_aspect_den="3" frame_rate_num="25"
    frame_rate_den="1" colorspace="709"/>
  <producer id="first" in="0" out="$((frames - 1))">
    <property name="resource">in.%04d.png</property>
    <property name="begin">0</property>
    <filter mlt_service="frei0r.$filter">
      <property name="${names[0]}">${f0r[0]}</property>
      <property name="${names[1]}">${f0r[1]}</property>
    </filter>
  </producer>
  <producer id="second" in="0" out="$((frames - 1))">
    <property name="resource">in.%04d.png</property>
    <property name="begin">0</property>
    <filter mlt_service="frei0r.$filter">
      <property name="Check self intersection">1</property>
    </filter>
  </producer>
  <playlist id="track">
    <entry producer="first" in="0" out="$((frames - 1))"/>
    <entry producer="second" in="0" out="$((frames - 1))"/>
  </playlist>
  <tractor id="project"><track producer="track"/></tractor>
</mlt>
EOF
    mkdir -p out
    # Two worker threads: MLT then makes an instance per thread and hands each frames out of order.
    melt -quiet project.mlt -consumer avformat:out/%04d.png vcodec=png pix_fmt=rgba real_time=-2 \
      terminate_on_pause=1 </dev/null
    checkFrames out 1 ref
    checkFrames out $((frames + 1)) other
    ;;
  gst)
    export GST_REGISTRY=$work/registry.bin
    mkdir -p out
    gst-launch-1.0 -q multifilesrc location=in.%04d.png index=0 stop-index=$((frames - 1)) \
        caps=image/png,framerate=25/1 ! pngdec ! videoconvert ! video/x-raw,format=RGBA ! \
      $element "${props[0]}=${f0r[0]}" "${props[1]}=${f0r[1]}" ! \
      videoconvert ! video/x-raw,format=RGBA ! pngenc ! multifilesink location=out/%04d.png
    checkFrames out 0 ref
    ;;
  *) echo "unknown host $host" >&2; exit 2 ;;
esac
if [ $failed -ne 0 ]; then echo "$host $variant: frames differ from velumo render" >&2; exit 1; fi
echo "$host $variant: $frames frames equal velumo render"
