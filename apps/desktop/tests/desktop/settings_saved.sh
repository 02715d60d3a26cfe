#!/usr/bin/env bash
# A changed setting reaches the state file through the real window (run inside
# scripts/with-test-desktop.sh): a bare second launch of "swaylet" opens the
# main window at the appearance settings; the size slider moved with the
# pointer and then with the keyboard saves each new value to state.json.
# Closed as a user closes it (asked as a window manager asks), the window's web
# engine is let go and its libraries' pages leave the application's memory;
# opened again, the window draws its page as before.
set -euo pipefail
app="$1"
out="$2"
state="$XDG_DATA_HOME/com.quillmarsh.swaylet/state.json"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/main_window.sh"

size_scale() {
  sed -n 's/^ *"sizeScale": *\([0-9.]*\),\{0,1\}$/\1/p' "$state"
}

# The engine is let go a second after the last web view closed.
SWAYLET_WEB_ENGINE_LINGER=1 "$app" &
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

# The resident kB of the web engine's two big libraries in the application.
engine_resident_kb() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { engine = ($6 ~ /\/lib(webkit2gtk|javascriptcoregtk)-/) }
       engine && /^Rss:/ { kb += $2 } END { print kb + 0 }' "/proc/$pid/smaps"
}
open_kb="$(engine_resident_kb)"
ask_to_close "$window"
main_window_gone() { [[ -z "$(window_with_role main)" ]]; }
wait_for 10 main_window_gone || { echo "the main window did not close when asked"; exit 1; }
engine_gone() { ! pgrep -P "$pid" "^WebKit" >/dev/null; }
wait_for 30 engine_gone || { echo "the web engine's processes did not end: $(pgrep -a -P "$pid")"; exit 1; }
# What stays is the data the loader relocated (about 3.5 MB); the code and
# read-only data (about 35 MB) are read back only when used again.
let_go() { (($(engine_resident_kb) < 8 * 1024)); }
wait_for 40 let_go || {
  echo "the web engine's libraries hold $(engine_resident_kb) kB after the engine was let go (${open_kb} kB open)"
  exit 1
}
closed_kb="$(engine_resident_kb)"
open_main_window "$app" || { echo "the main window did not open again"; exit 1; }
# The size now fills most of its track: a track's bare part, however short.
tracks_drawn() {
  found_w=0
  window_shot "$1" && { find_colour "$1" "#dcd8e6" || true; } && ((found_w > 50))
}
wait_for 60 tracks_drawn "$shot" || { echo "the settings page was not drawn again (see $shot)"; exit 1; }
echo "closed, the engine's libraries went from ${open_kb} kB to ${closed_kb} kB resident; opened again, the page was drawn"
