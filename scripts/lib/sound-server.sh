# A private PulseAudio server, needing no hardware and no login session.
# shellcheck shell=bash

# tavro_start_sound_server FOLDER: starts a server whose socket and log are in FOLDER, points
# PULSE_SERVER at it and sets TAVRO_PULSE_PID; the caller ends it. It has two null sinks, `speakers`
# (the default output) and `voice`, and the source `microphone`, which hears what plays to `voice`.
tavro_start_sound_server() {
  local folder=$1
  export PULSE_SERVER=unix:$folder/pulse.socket
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no --log-target=stderr \
    -L "module-native-protocol-unix socket=$folder/pulse.socket auth-anonymous=1" \
    -L "module-null-sink sink_name=speakers norewinds=1" \
    -L "module-null-sink sink_name=voice norewinds=1" \
    -L "module-remap-source source_name=microphone master=voice.monitor" \
    -L "module-always-sink" \
    >"$folder/pulseaudio.log" 2>&1 &
  TAVRO_PULSE_PID=$!
  local tries=0
  until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 $TAVRO_PULSE_PID 2>/dev/null; then
      echo "The private sound server did not start:" >&2
      tail -n 20 "$folder/pulseaudio.log" >&2
      return 1
    fi
    sleep 0.05
  done
  pactl set-default-sink speakers >/dev/null
  pactl set-default-source microphone >/dev/null
}
