# Shared by the project's scripts: the package list, the build, and a private session.
# shellcheck shell=bash

TAVRO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$TAVRO_ROOT/scripts/lib/sound-server.sh"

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
  # sudo clears the environment: the frontend is handed through env, or debconf asks on the terminal.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configures and builds a preset (release unless TAVRO_PRESET says otherwise), with TAVRO_JOBS
# parallel jobs (every core unless it says otherwise).
tavro_build() {
  local preset=${TAVRO_PRESET:-release}
  local options=()
  [ "${CI:-}" = true ] && options+=(-DTAVRO_WERROR=ON)
  # The presets are the tree's, wherever the script was run from; the caller's folder stays its own.
  (
    cd "$TAVRO_ROOT" || exit 1
    cmake --preset "$preset" "${options[@]}" >/dev/null
    cmake --build --preset "$preset" -- -j "${TAVRO_JOBS:-$(nproc)}"
  )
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
  tavro_start_sound_server "$TAVRO_SESSION"
}

tavro_end_session() {
  [ -n "${TAVRO_PULSE_PID:-}" ] && kill "$TAVRO_PULSE_PID" 2>/dev/null && wait "$TAVRO_PULSE_PID" 2>/dev/null
  [ -n "${TAVRO_SESSION:-}" ] && rm -rf "$TAVRO_SESSION"
  return 0
}
