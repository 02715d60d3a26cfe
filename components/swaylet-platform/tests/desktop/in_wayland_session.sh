#!/usr/bin/env bash
# Runs a command in a Wayland session nested in the test desktop: weston on
# the test desktop's X display, with XWayland. The command sees DISPLAY (the
# XWayland display, where X11 programs run), WAYLAND_DISPLAY, and
# SWAYLET_TEST_OUTER_DISPLAY: the test desktop's own display, on which xdotool
# moves the real pointer over weston's surfaces and the X11 ones alike.
# Run it inside scripts/with-test-desktop.sh, e.g. (CTest runs this one as
# swaylet_platform_overlay_in_wayland_session)
#   scripts/with-test-desktop.sh --no-sound -- components/swaylet-platform/tests/desktop/in_wayland_session.sh \
#     build/components/swaylet-platform/swaylet_platform_desktop_tests --gtest_filter='OverlayWayland*'
set -euo pipefail
config="$(mktemp "${TMPDIR:-/tmp}/swaylet-weston.XXXXXX.ini")"
log="$(mktemp "${TMPDIR:-/tmp}/swaylet-weston.XXXXXX.log")"
# No panel: the whole output is the desktop's background, a native surface.
printf '[shell]\npanel-position=none\nbackground-color=0xff204060\n' >"$config"
read -r width height _ < <(xdpyinfo | awk '/dimensions:/ { split($2, s, "x"); print s[1], s[2] }')
# Weston's X11 backend follows the pointer by its moves from where it last
# crossed into weston's window, and starts from 0,0: a pointer already inside
# when the window maps leaves weston's idea of it off by where it was. So the
# window leaves a strip of the display free at the bottom, the pointer waits
# there, and comes into the window only once weston is up.
strip=20
xdotool mousemove $((width / 2)) $((height - strip / 2))
socket="swaylet-wayland-$$"
weston --backend=x11-backend.so --use-pixman --width="$width" --height="$((height - strip))" --xwayland \
  --socket="$socket" --config="$config" >"$log" 2>&1 &
weston_pid=$!
trap 'kill "$weston_pid" 2>/dev/null || true; wait "$weston_pid" 2>/dev/null || true; rm -f "$config" "$log"' EXIT
xwayland=""
for _ in $(seq 200); do
  xwayland="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" | head -n 1)"
  if [[ -n "$xwayland" ]]; then break; fi
  if ! kill -0 "$weston_pid" 2>/dev/null; then break; fi
  sleep 0.05
done
if [[ -z "$xwayland" ]]; then
  echo "[swaylet] weston with XWayland did not start:" >&2
  cat "$log" >&2
  exit 1
fi
# Weston starts XWayland at the first X client, and its X window manager a
# moment later: a window mapped before that is never shown. A first client
# starts it here, and the command runs once the manager has taken the screen.
# Then weston's window is on the test desktop.
ready=0
for _ in $(seq 200); do
  if DISPLAY="$xwayland" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" &&
    xwininfo -name "Weston Compositor - screen0" 2>/dev/null | grep -q IsViewable; then
    ready=1
    break
  fi
  sleep 0.05
done
if ((!ready)); then
  echo "[swaylet] weston's X window manager did not start:" >&2
  cat "$log" >&2
  exit 1
fi
# Into weston's window: the pointer starts over weston's background, a native
# Wayland surface.
xdotool mousemove 1000 700
set +e
# GTK would pick the Wayland backend; Swaylet itself insists on X11.
SWAYLET_TEST_OUTER_DISPLAY="$DISPLAY" DISPLAY="$xwayland" WAYLAND_DISPLAY="$socket" GDK_BACKEND=x11 "$@"
status=$?
set -e
kill "$weston_pid" 2>/dev/null || true
wait "$weston_pid" 2>/dev/null || true
[[ $status -eq 0 ]] || { echo "[swaylet] weston's log:" >&2; tail -n 30 "$log" >&2; }
rm -f "$config" "$log"
trap - EXIT
exit "$status"
