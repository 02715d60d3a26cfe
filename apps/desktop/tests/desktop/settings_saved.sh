#!/usr/bin/env bash
# A changed setting reaches the state file through the real window (run inside
# scripts/with-test-desktop.sh): a bare second launch of "swaylet" opens the
# main window at the appearance settings; the size slider moved with the
# pointer and then with the keyboard saves each new value to state.json.
set -euo pipefail
app="$1"
out="$2"
state="$XDG_DATA_HOME/com.quillmarsh.swaylet/state.json"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/main_window.sh"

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

open_main_window "$app" || { echo "the main window was not shown"; exit 1; }
# The topmost slider track is the size's.
shot="$out/main-window-settings.png"
wait_for 60 settings_drawn "$shot" || { echo "the settings page was not drawn (see $shot)"; exit 1; }
track_w="$found_w" track_x="$found_x" track_y="$found_y"
# The page is drawn without acceleration, so the application itself never
# loads a GL driver (only the engine's web process opens one).
if grep -qE '_dri\.so|libEGL_mesa|libLLVM' "/proc/$pid/maps"; then
  echo "a GL driver is loaded in the application: $(grep -oE '[^/]*(_dri\.so|libEGL_mesa|libLLVM)[^ ]*' "/proc/$pid/maps" | sort -u | tr '\n' ' ')"
  exit 1
fi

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
window_shot "$shot"
kill -0 "$pid" || { echo "swaylet ended"; exit 1; }
echo "the size slider saved sizeScale 2.6, then 2.55 (was $before); screenshot $shot"
