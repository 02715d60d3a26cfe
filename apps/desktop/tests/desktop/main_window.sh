# shellcheck shell=bash disable=SC2034
# Shared by the desktop tests that drive the main window (sourced, not run).
# The page cannot be asked where its controls are, so the tests find them on
# screenshots by colours that nothing else on the desktop is drawn in.

# Polls a command every tenth of a second for up to $1 seconds.
wait_for() {
  local seconds="$1"
  shift
  for _ in $(seq "$((seconds * 10))"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Where a colour (give or take a fuzz, 0% by default) is drawn in an image:
# sets `found` to its box, WxH+X+Y, and `found_x`/`found_y`/`found_w`/`found_h`;
# fails where it is not drawn.
found=""
find_colour() {
  local image="$1" colour="$2" fuzz="${3:-0%}"
  found="$(convert "$image" -alpha off -fuzz "$fuzz" -fill black +opaque "$colour" -format '%@' info: 2>/dev/null)"
  [[ "$found" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  found_w="${BASH_REMATCH[1]}" found_h="${BASH_REMATCH[2]}"
  found_x="${BASH_REMATCH[3]}" found_y="${BASH_REMATCH[4]}"
  ((found_w >= 8 && found_h >= 8))
}

# The four corners of an image, a pixel in, are black: where a floating
# window is cut to its content, a desktop without a compositor shows its
# black root window beneath.
corners_black() {
  local w h
  read -r w h < <(identify -format '%w %h' "$1")
  for corner in "1,1" "$((w - 2)),1" "1,$((h - 2))" "$((w - 2)),$((h - 2))"; do
    [[ "$(convert "$1" -format "%[hex:p{$corner}]" info:)" == 000000 ]] || return 1
  done
}

# Whether a recording of the sound server's sink ($1: 16-bit samples, one
# channel) holds a sound: more than 200 samples above a whisper.
sink_heard() {
  python3 - "$1" <<'EOF'
import array, sys
samples = array.array("h")
data = open(sys.argv[1], "rb").read()
samples.frombytes(data[: len(data) // 2 * 2])
sys.exit(0 if sum(1 for s in samples if abs(s) > 300) > 200 else 1)
EOF
}

# The main window shown, in `window`. The small windows (the countdown tag
# among them) carry the same title, so it is told by its role.
main_window_shown() {
  window="$(window_with_role main)"
  [[ -n "$window" ]]
}

# Starts "swaylet" as the desktop's launcher does (by name, from the path, no
# arguments) while $1 runs; the running one opens its main window. Sets
# `window` and its place on the screen `win_x`, `win_y`, `win_w`, `win_h`.
open_main_window() {
  PATH="$(dirname "$1"):$PATH" swaylet
  wait_for 20 main_window_shown || return 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  win_x="$X" win_y="$Y" win_w="$WIDTH" win_h="$HEIGHT"
}

# A screenshot of the main window alone into $1.
window_shot() {
  import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$1"
}

# A screenshot of the desktop into $1 with the main window blacked out: what
# is drawn outside it.
desktop_shot() {
  import -window root "$1"
  mogrify -fill black -draw "rectangle $win_x,$win_y $((win_x + win_w - 1)),$((win_y + win_h - 1))" "$1"
}

# The window opens blank and the page draws itself once the web process has
# started; it opens at the settings, whose slider tracks have a colour of
# their own. Sets `found*` to the tracks' box.
settings_drawn() {
  window_shot "$1" && find_colour "$1" "#dcd8e6" && ((found_w > 50))
}

# A shown window of swaylet's whose X window role is $1 (its label); a window
# manager's frame may carry the title, never the class and role.
window_with_role() {
  local id
  for id in $(xdotool search --onlyvisible --classname '^swaylet$' 2>/dev/null); do
    if [[ "$(xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null)" == *"= \"$1\"" ]]; then
      echo "$id"
      return 0
    fi
  done
}

# The pointer brought onto the charm (at `charm_x`, `charm_y`) as a mouse
# brings it: the charm at rest wakes on raw motion, which a warp of the
# pointer does not make, and lets clicks through until it has seen the
# pointer near.
approach_charm() {
  xdotool mousemove "$charm_x" "$((charm_y + 60))"
  sleep 0.3
  xdotool mousemove_relative -- 0 -30
  sleep 0.3
  xdotool mousemove_relative -- 0 -30
}

# A tap on the charm (at `charm_x`, `charm_y`): the pointer brought onto it,
# the button pressed and released there.
tap_charm() {
  approach_charm
  # A busy machine may take a while to draw the charm's next frame.
  sleep 1
  # One xdotool for press and release: a second one starting up on a busy
  # machine could hold the button past a tap's 0.35 s.
  xdotool mousedown 1 sleep 0.1 mouseup 1
  # The release is read with the pointer's place: moved away before the
  # charm's next frame, the click would read as a drag.
  sleep 0.5
}

# The charm found at the same place twice in a row (by the test's own
# `charm_found`, which sets `found`): it has stopped swinging.
charm_resting_at=""
charm_at_rest() {
  local previous="$charm_resting_at"
  charm_found || return 1
  charm_resting_at="$found"
  [[ "$charm_resting_at" == "$previous" ]]
}

# Window $1 asked to close as a window manager asks when its close button is
# pressed (the WM_DELETE_WINDOW message), so the tests need no manager.
ask_to_close() {
  python3 - "$1" <<'PYTHON'
import ctypes, sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]


display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
window = int(sys.argv[1])
event = Event()
event.message.type = 33  # ClientMessage
event.message.window = window
event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.message.format = 32
event.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
event.message.data[1] = 0  # CurrentTime
if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
    sys.exit("the message was not sent")
x11.XFlush(display)
x11.XCloseDisplay(display)
PYTHON
}
