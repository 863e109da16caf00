# shellcheck shell=bash
# Shared by the scripts that drive `tavro-host window` with real mouse and key events (xdotool
# through the X server). The sourcing script sets `host` (the program) and `work` (a fresh folder
# that it removes) and calls host_window_stop from its exit trap.
host_pid=
out=$work/out
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data

host_window_stop() {
  if [ -n "$host_pid" ]; then
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
  host_pid=
}

fail() {
  echo "FAIL: $*"
  echo "--- what the host said:"
  cat "$out"
  exit 1
}

# wait_line PATTERN [SECONDS]: waits until the host has said a line matching PATTERN.
wait_line() {
  local pattern=$1 tries=$((${2:-20} * 20))
  for _ in $(seq 1 "$tries"); do
    grep -qE "$pattern" "$out" && return 0
    kill -0 "$host_pid" 2>/dev/null || fail "the host ended while waiting for '$pattern'"
    sleep 0.05
  done
  fail "the host did not say '$pattern'"
}

# start_host [FOLDER]: starts the window, recording into FOLDER (by default one in the work folder).
start_host() {
  : >"$out"
  "$host" window --folder "${1:-$work/recordings}" >"$out" 2>&1 &
  host_pid=$!
  wait_line '^at record '
  window=
  for _ in $(seq 1 200); do
    window=$(xdotool search --onlyvisible --pid "$host_pid" --name 'Tavro host' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || fail "no window appeared"
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  sleep 0.3 # the window manager's last move is reported
}

# centre NAME: the screen position of a control's centre, from the host's last report of it.
origin_x=0
origin_y=0
centre() {
  local line
  line=$(grep -E "^at $1 " "$out" | tail -n1)
  [ -n "$line" ] || fail "the host did not tell where '$1' is"
  set -- $line
  echo "$((origin_x + $3 + $5 / 2)) $((origin_y + $4 + $6 / 2))"
}

# point_at NAME: moves the pointer onto a control. xdotool's --sync waits for a move, which never
# comes when the pointer is there already.
point_at() {
  local x y X Y
  read -r x y < <(centre "$1")
  eval "$(xdotool getmouselocation --shell | grep -E '^[XY]=')"
  if [ "$X" != "$x" ] || [ "$Y" != "$y" ]; then
    xdotool mousemove --sync "$x" "$y"
  fi
}

click() {
  point_at "$1"
  xdotool click 1
}

# other_windows: the host's visible windows besides the main one (panels, dialogs, boxes).
other_windows() {
  xdotool search --onlyvisible --pid "$host_pid" 2>/dev/null | grep -vx "$window" || true
}

# wait_panel: waits for a second visible window of the host (the panel just opened) and gives it the
# keyboard, as a click into it would.
wait_panel() {
  for _ in $(seq 1 100); do
    local panel
    panel=$(other_windows | tail -n1)
    if [ -n "$panel" ]; then
      xdotool windowfocus --sync "$panel" >/dev/null 2>&1 || true
      return 0
    fi
    sleep 0.05
  done
  fail "no panel opened"
}

# lines_after PATTERN N: what the host said after the Nth line that matches PATTERN.
lines_after() {
  awk -v pattern="$1" -v n="$2" 'found >= n { print } $0 ~ pattern { found++ }' "$out"
}

# wait_until COMMAND...: waits up to 20 s for the command to succeed.
wait_until() {
  for _ in $(seq 1 400); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
