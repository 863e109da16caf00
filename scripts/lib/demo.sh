# The main job from end to end: records a few seconds of a small moving scene with clicks and a
# tone, exports it in all four formats and prints where they are. Runs on a display of its own
# (tests/support/run-on-display) inside a private session (scripts/lib/common.sh).
# shellcheck shell=bash
set -euo pipefail

# The folder that the demo writes into holds its mark and what the demo wrote, nothing else.
DEMO_MARK=.tavro-demo
DEMO_FILES=(recording recording.mp4 recording.gif recording.apng recording.webp)

demo_wrote() { # NAME: whether the demo writes a file or folder of this name
  local file
  for file in "$DEMO_MARK" "${DEMO_FILES[@]}"; do
    [ "$1" = "$file" ] && return 0
  done
  return 1
}

# Makes FOLDER ready for a run: creates it, or removes what an earlier run wrote into it. A folder
# that holds anything else, or that holds something without the demo's mark (other than DEFAULT,
# which is the demo's own), is refused with a line on stderr and left as it is: the user names the
# folder (TAVRO_DEMO_DIR), and it may be the home folder.
demo_prepare_folder() { # FOLDER [DEFAULT]
  local folder=$1 default=${2:-} name
  # A relative name may begin with a dash, which ls, find and mkdir would read as an option.
  case $folder in -*) folder=./$folder ;; esac
  if [ -e "$folder" ] && [ ! -d "$folder" ]; then
    echo "demo: $folder is not a folder; name a new or empty one in TAVRO_DEMO_DIR" >&2
    return 1
  fi
  # The mark is the demo's own file, or the folder is not the demo's: a link there leads out of
  # the folder (writing the mark would empty what it leads to), a file of two names is also
  # another's, and a pipe is no mark.
  local mark=$folder/$DEMO_MARK
  if [ -L "$mark" ] || { [ -e "$mark" ] && { [ ! -f "$mark" ] || [ "$(stat -c %h -- "$mark")" != 1 ]; }; }; then
    echo "demo: $mark is not the demo's mark (a link, a pipe or a file with another name); nothing was touched; name a new or empty folder in TAVRO_DEMO_DIR" >&2
    return 1
  fi
  if [ -d "$folder" ] && [ -n "$(ls -A "$folder")" ]; then
    if [ ! -f "$folder/$DEMO_MARK" ] && { [ -z "$default" ] || [ "$(realpath -m -- "$folder")" != "$(realpath -m -- "$default")" ]; }; then
      echo "demo: $folder holds files that the demo did not write; name a new or empty folder in TAVRO_DEMO_DIR" >&2
      return 1
    fi
    while IFS= read -r -d '' name; do
      name=${name##*/}
      if ! demo_wrote "$name"; then
        echo "demo: $folder holds $name, which the demo did not write; nothing was removed" >&2
        return 1
      fi
    done < <(find "$folder" -mindepth 1 -maxdepth 1 -print0)
    local file
    for file in "${DEMO_FILES[@]}"; do
      rm -rf -- "${folder:?}/$file"
    done
  fi
  mkdir -p "$folder"
  # Made anew under a name of its own and renamed onto the mark's: whatever another put at the
  # name in the meantime (a link, a pipe that an open would wait on) is replaced, never opened.
  local made
  if ! made=$(mktemp -- "$folder/$DEMO_MARK.XXXXXX" 2>/dev/null) || ! mv -fT -- "$made" "$mark" 2>/dev/null; then
    [ -z "${made:-}" ] || rm -f -- "$made"
    echo "demo: cannot make the mark $mark; name a new or empty folder in TAVRO_DEMO_DIR" >&2
    return 1
  fi
}

demo_main() {
  local host=$TAVRO_ROOT/build/${TAVRO_PRESET:-release}/bin/tavro-host
  local default=$TAVRO_ROOT/build/demo
  local out=${TAVRO_DEMO_DIR:-$default}
  # As a folder, not an option of the commands it is given to.
  case $out in -*) out=./$out ;; esac
  local work=$TAVRO_SESSION/demo
  demo_prepare_folder "$out" "$default" || return 1
  mkdir -p "$work"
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
  demo_print_results "$out"
}

# Tells where the demo's files are, and commands that open and export them again. The commands
# are quoted for the shell, so that they run as printed whatever the folder's name holds (spaces,
# quotes, a line break, $(...)): each is a line of its own, indented by two spaces.
demo_print_results() { # FOLDER
  local out=$1 format video=$1/recording.mp4
  # xdg-open takes a name that begins like a URL's scheme ("clip:1/...") for a URL: a relative
  # name goes from the working directory.
  case $video in /* | ./*) ;; *) video=./$video ;; esac
  echo "Recording folder: $out/recording"
  for format in mp4 gif apng webp; do
    echo "Exported $format: $out/recording.$format"
  done
  echo "Open the MP4 in a video player and the GIF, APNG and WEBP in a web browser, for example:"
  printf '  xdg-open %q\n' "$video"
  echo "To export the recording again (scripts/run --help):"
  printf '  scripts/run export %q OUT.gif\n' "$out/recording"
}
