# Shared by the project's scripts: the package list, the build, and a private session.
# shellcheck shell=bash

TAVRO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Installs what scripts/packages.txt lists and this machine lacks (with sudo when not root).
tavro_install_packages() {
  local wanted missing=()
  mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$TAVRO_ROOT/scripts/packages.txt" | grep -v '^$')
  for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${#missing[@]} missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configures and builds a preset (release unless TAVRO_PRESET says otherwise).
tavro_build() {
  local preset=${TAVRO_PRESET:-release}
  local options=()
  [ "${CI:-}" = true ] && options+=(-DTAVRO_WERROR=ON)
  cmake --preset "$preset" "${options[@]}" >/dev/null
  cmake --build --preset "$preset" -- -j "$(nproc)"
}

# Gives this shell a home, data folders and a sound server of its own, so that nothing touches
# the user's; everything is removed, and every process it started is ended, on exit.
tavro_private_session() {
  TAVRO_SESSION=$(mktemp -d "${TMPDIR:-/tmp}/tavro-session.XXXXXX")
  trap tavro_end_session EXIT
  export HOME=$TAVRO_SESSION/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  export XDG_RUNTIME_DIR=$TAVRO_SESSION/run
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS
  tavro_start_sound_server
}

tavro_start_sound_server() {
  export PULSE_SERVER=unix:$TAVRO_SESSION/pulse.socket
  local log=$TAVRO_SESSION/pulseaudio.log
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no --log-target=stderr \
    -L "module-native-protocol-unix socket=$TAVRO_SESSION/pulse.socket auth-anonymous=1" \
    -L "module-null-sink sink_name=speakers norewinds=1" \
    -L "module-null-sink sink_name=voice norewinds=1" \
    -L "module-remap-source source_name=microphone master=voice.monitor" \
    -L "module-always-sink" \
    >"$log" 2>&1 &
  TAVRO_PULSE_PID=$!
  local tries=0
  until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 $TAVRO_PULSE_PID 2>/dev/null; then
      echo "The private sound server did not start:" >&2
      tail -n 20 "$log" >&2
      return 1
    fi
    sleep 0.1
  done
  pactl set-default-sink speakers >/dev/null
  pactl set-default-source microphone >/dev/null
}

tavro_end_session() {
  [ -n "${TAVRO_PULSE_PID:-}" ] && kill "$TAVRO_PULSE_PID" 2>/dev/null && wait "$TAVRO_PULSE_PID" 2>/dev/null
  [ -n "${TAVRO_SESSION:-}" ] && rm -rf "$TAVRO_SESSION"
  return 0
}
