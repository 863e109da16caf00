# The main job from end to end: records a few seconds of a small moving scene with clicks and a
# tone, exports it in all four formats and prints where they are. Runs on a display of its own
# (tests/support/run-on-display) inside a private session (scripts/lib/common.sh).
# shellcheck shell=bash
set -euo pipefail

demo_main() {
  local host=$TAVRO_ROOT/build/${TAVRO_PRESET:-release}/bin/tavro-host
  local out=${TAVRO_DEMO_DIR:-$TAVRO_ROOT/build/demo}
  local work=$TAVRO_SESSION/demo
  rm -rf "$out"
  mkdir -p "$out" "$work"
  sox -n -r 48000 -c 2 -b 16 "$work/tone.wav" synth 0.4 sine 880 gain -6

  SDL_VIDEODRIVER=x11 ffplay -loglevel error -an -noborder -left 0 -top 0 \
    -f lavfi -i "testsrc=size=480x320:rate=25" >"$work/scene.log" 2>&1 &
  local scene=$!
  sleep 1
  xdotool mousemove 40 40
  "$host" record "$out/recording" --seconds 4 --area 0,0,480,320 --fps 25 --system-audio >"$work/record.log" 2>&1 &
  local recorder=$!
  until grep -q '^recording' "$work/record.log" 2>/dev/null; do
    kill -0 $recorder 2>/dev/null || { cat "$work/record.log" >&2; kill $scene; return 1; }
    sleep 0.05
  done
  sleep 0.5
  xdotool mousemove 200 150
  sleep 0.5
  xdotool mousedown 1
  paplay --device=speakers "$work/tone.wav"
  xdotool mouseup 1
  sleep 0.5
  xdotool mousemove 360 240 click 1
  wait $recorder
  kill $scene 2>/dev/null || true
  wait $scene 2>/dev/null || true

  local format
  for format in mp4 gif apng webp; do
    if ! QT_QPA_PLATFORM=offscreen "$host" export "$out/recording" "$out/recording.$format" \
      >/dev/null 2>"$work/export-$format.log"; then
      cat "$work/export-$format.log" >&2
      return 1
    fi
  done
  echo "Recording folder: $out/recording"
  for format in mp4 gif apng webp; do
    echo "Exported $format: $out/recording.$format"
  done
}
