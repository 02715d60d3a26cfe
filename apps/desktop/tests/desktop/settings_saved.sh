#!/usr/bin/env bash
# A changed setting reaches the state file through the real window (run inside
# scripts/with-test-desktop.sh): a bare second launch of "swaylet" opens the
# main window at the appearance settings; the size slider moved with the
# pointer and then with the keyboard saves each new value to state.json.
set -euo pipefail
app="$1"
out="$2"
state="$XDG_DATA_HOME/com.quillmarsh.swaylet/state.json"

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

size_scale() {
  sed -n 's/^ *"sizeScale": *\([0-9.]*\),\{0,1\}$/\1/p' "$state"
}

"$app" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

wait_for 20 test -f "$state" || { echo "state.json was not written"; exit 1; }
before="$(size_scale)"
[[ -n "$before" ]] || { echo "state.json holds no size: $(cat "$state")"; exit 1; }
[[ "$before" != "2.6" ]] || { echo "the size starts at the largest already"; exit 1; }

# As the desktop's launcher starts it: by name, from the path, no arguments.
PATH="$(dirname "$app"):$PATH" swaylet

main_window() {
  window="$(xdotool search --onlyvisible --name '^Swaylet$' 2>/dev/null | head -n 1)"
  [[ -n "$window" ]]
}
wait_for 20 main_window || { echo "no window titled Swaylet was shown"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
win_x="$X" win_y="$Y" win_w="$WIDTH" win_h="$HEIGHT"

# The window opens blank and the page draws itself once the web process has
# started. The unfilled part of a slider's track has a colour found nowhere
# else on the page, so its bounding box locates the sliders; the topmost is
# the size.
shot="$out/main-window-settings.png"
track=""
sliders_drawn() {
  import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$shot"
  track="$(convert "$shot" -alpha off -fill black +opaque '#dcd8e6' -format '%@' info: 2>/dev/null)"
  [[ "$track" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && ((BASH_REMATCH[1] > 50))
}
wait_for 60 sliders_drawn || { echo "the settings page was not drawn (see $shot)"; exit 1; }
track_w="${BASH_REMATCH[1]}" track_x="${BASH_REMATCH[3]}" track_y="${BASH_REMATCH[4]}"

# A click near the track's end takes the thumb to the largest size (the thumb
# cannot go past it); the arrow key then steps it back once.
xdotool mousemove --window "$window" "$((track_x + track_w - 2))" "$((track_y + 1))" click 1
saved() { [[ "$(size_scale)" == "$1" ]]; }
wait_for 10 saved 2.6 || {
  import -window root "$out/main-window-settings-failed.png"
  echo "the click was not saved: sizeScale is $(size_scale), was $before"
  exit 1
}
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Left
wait_for 10 saved 2.55 || {
  import -window root "$out/main-window-settings-failed.png"
  echo "the arrow key was not saved: sizeScale is $(size_scale), expected 2.55"
  exit 1
}
import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$shot"
kill -0 "$pid" || { echo "swaylet ended"; exit 1; }
echo "the size slider saved sizeScale 2.6, then 2.55 (was $before); screenshot $shot"
