#!/usr/bin/env bash
# Runs a command inside a private test desktop: a virtual X display (Xvfb) with
# a compositing manager, a D-Bus session and a PulseAudio server whose default
# sink is a null sink, with HOME and the XDG folders in a temporary folder that
# is removed afterwards. Nothing of the real session or home is touched.
#
#   scripts/with-test-desktop.sh [--screen WxHxD] [--no-compositor] [--no-sound]
#                                [--wm none|openbox|metacity|xfwm4] -- command args...
#
# --wm starts that window manager (none by default: a bare X server) and waits
# until it has taken the screen; SWAYLET_TEST_WM names it for the command, and
# SWAYLET_TEST_COMPOSITOR is 1 with a compositing manager, 0 without.
#
# The command sees DISPLAY, HOME, XDG_*_HOME, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS and
# SWAYLET_TEST_SINK (the null sink's name; record its ".monitor" to hear what was played).
# Exits with the command's exit code.
set -euo pipefail

screen="1280x800x24"
compositor=1
sound=1
wm=none
while (($# > 0)); do
  case "$1" in
    --screen) screen="$2"; shift 2 ;;
    --no-compositor) compositor=0; shift ;;
    --no-sound) sound=0; shift ;;
    --wm) wm="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if (($# == 0)); then
  echo "usage: $0 [--screen WxHxD] [--no-compositor] [--no-sound] [--wm none|openbox|metacity|xfwm4] -- command args..." >&2
  exit 2
fi
case "$wm" in
  none) wm_command=() ;;
  openbox) wm_command=(openbox --sm-disable) ;;
  # Both would composite by themselves; the compositor here is xcompmgr's job.
  metacity) wm_command=(metacity --compositor=none) ;;
  xfwm4) wm_command=(xfwm4 --compositor=off) ;;
  *) echo "[swaylet] unknown window manager \"$wm\" (none, openbox, metacity, xfwm4)" >&2; exit 2 ;;
esac

root="$(mktemp -d "${TMPDIR:-/tmp}/swaylet-desktop.XXXXXX")"
pids=()
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid="${pids[i]}"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$root/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$root/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_SERVER
export GDK_BACKEND=x11 NO_AT_BRIDGE=1

# Xvfb picks a free display number itself and writes it to the given
# descriptor. Two servers starting at once can race for one number and the
# loser exits: try again. Xvfb's own pick looks at lock files only, and a
# loser that leaves takes the winner's lock file with it; from then on every
# pick is a number whose server runs, and fails. So the tries after the first
# name a number with neither a lock file nor a socket.
unused_display() {
  local n
  for n in $(shuf -i 20-999); do
    [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] || { echo ":$n"; return; }
  done
}
display_number=""
display_name=""
for _attempt in 1 2 3 4 5; do
  exec {display_fd}<> <(:)
  # shellcheck disable=SC2086 # no name on the first try
  Xvfb $display_name -displayfd "$display_fd" -screen 0 "$screen" +extension RANDR -nolisten tcp -noreset \
    >"$root/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    if read -r -t 0.1 -u "$display_fd" display_number && [[ -n "$display_number" ]]; then break; fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
  done
  exec {display_fd}<&-
  # Check that the server takes connections before anything else starts.
  # Without -noreset that check would be the server's last client leaving,
  # and the reset that follows refuses the next client (the window manager
  # now and then failed to open the display when many desktops started at
  # once).
  if [[ -n "$display_number" ]]; then
    for _ in $(seq 50); do
      if xprop -display ":$display_number" -root >/dev/null 2>&1; then
        pids+=("$xvfb_pid")
        break 2
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    echo "[swaylet] the virtual display :$display_number takes no connections: trying again" >&2
    display_number=""
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  display_name="$(unused_display)"
  sleep "0.$((RANDOM % 5 + 1))"
done
if [[ -z "$display_number" ]]; then
  echo "[swaylet] the virtual display did not start:" >&2
  cat "$root/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display_number"

if ((${#wm_command[@]} > 0)); then
  "${wm_command[@]}" >"$root/wm.log" 2>&1 &
  pids+=($!)
  # The manager has taken the screen once it names its check window on the root.
  wm_ready=0
  for _ in $(seq 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
      wm_ready=1
      break
    fi
    sleep 0.05
  done
  if ((!wm_ready)); then
    echo "[swaylet] the window manager $wm did not start:" >&2
    cat "$root/wm.log" >&2
    echo "[swaylet] the virtual display :$display_number said:" >&2
    cat "$root/xvfb.log" >&2
    exit 1
  fi
fi
export SWAYLET_TEST_WM="$wm"

export SWAYLET_TEST_COMPOSITOR="$compositor"
if ((compositor)); then
  xcompmgr -n >"$root/xcompmgr.log" 2>&1 &
  pids+=($!)
fi

if ((sound)); then
  export PULSE_CLIENTCONFIG="$root/client.conf"
  echo "autospawn = no" >"$PULSE_CLIENTCONFIG"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --load="module-null-sink sink_name=swaylet_test" --load="module-native-protocol-unix" \
    >"$root/pulseaudio.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then break; fi
    sleep 0.05
  done
  if ! pactl set-default-sink swaylet_test 2>/dev/null; then
    echo "[swaylet] the test sound server did not start:" >&2
    cat "$root/pulseaudio.log" >&2
    exit 1
  fi
  export SWAYLET_TEST_SINK=swaylet_test
fi

set +e
dbus-run-session -- "$@"
status=$?
set -e
exit "$status"
