#!/usr/bin/env bash
# The gallery shows the charms a sync brought, and a click hangs one (run
# inside scripts/with-test-desktop.sh): two charms of one colour each are
# served by a storage server of ours on 127.0.0.1; once swaylet has synced
# them, its main window's gallery draws both pictures, a click on one saves
# it as the hanging charm, and the overlay draws it on the desktop.
set -euo pipefail
app="$1"
storage="$2"
out="$3"

work="$(mktemp -d "${TMPDIR:-/tmp}/swaylet-gallery-e2e.XXXXXX")"
root="$work/storage"
cache="$XDG_DATA_HOME/com.quillmarsh.swaylet/charms"
state="$XDG_DATA_HOME/com.quillmarsh.swaylet/state.json"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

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

fail() {
  echo "$1"
  import -window root "$out/gallery-failed.png" 2>/dev/null || true
  echo "--- swaylet said:"
  cat "$work/app.log" 2>/dev/null || true
  exit 1
}

# A charm whose picture is a square of one colour found nowhere else on the
# desktop, so that a screenshot tells where it is drawn.
publish_charm() {
  local id="$1" name="$2" colour="$3"
  mkdir -p "$root/$id/1"
  printf '{"schemaVersion": 1, "id": "%s", "name": "%s", "description": "",
  "origin": "", "artwork": {"kind": "svg", "path": "art.svg"}, "size": 60}\n' "$id" "$name" \
    >"$root/$id/1/manifest.json"
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60"><rect width="60" height="60" fill="%s"/></svg>\n' \
    "$colour" >"$root/$id/1/art.svg"
}
aqua="#00e0a0"
pink="#ff00c8"
publish_charm e2e-aqua-charm "Aqua Test Charm" "$aqua"
publish_charm e2e-pink-charm "Pink Test Charm" "$pink"

# Where a colour is drawn in an image, as WxH+X+Y; fails where it is not.
found=""
find_colour() {
  local image="$1" colour="$2"
  found="$(convert "$image" -alpha off -fuzz 6% -fill black +opaque "$colour" -format '%@' info: 2>/dev/null)"
  [[ "$found" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && ((BASH_REMATCH[1] >= 8 && BASH_REMATCH[2] >= 8))
}

"$storage" "$root" >"$work/storage.log" &
pids+=($!)
wait_for 10 test -s "$work/storage.log" || fail "the storage server did not start"
origin="$(head -n 1 "$work/storage.log")"
export SWAYLET_BACKEND_ORIGIN="$origin"
export SWAYLET_RELAY_BASE="$origin/swaylet-api"
SWAYLET_CATALOG_PUBLIC_KEY="$("$storage" --public-key)"
export SWAYLET_CATALOG_PUBLIC_KEY

"$app" 2>"$work/app.log" &
pid=$!
pids+=("$pid")
synced() {
  [[ -f "$cache/e2e-aqua-charm/1/art.svg" && -f "$cache/e2e-pink-charm/1/art.svg" ]] &&
    grep -qF "[swaylet] charms changed" "$work/app.log"
}
wait_for 30 synced || fail "the charms were not synced"
grep -q '"charm": "lucky-star"' "$state" || fail "the star is not the charm hanging at first"

# The main window, as a bare launch opens it: at the settings; the first stop
# of the keyboard is the side bar's gallery.
PATH="$(dirname "$app"):$PATH" swaylet
main_window() {
  window="$(xdotool search --onlyvisible --name '^Swaylet$' 2>/dev/null | head -n 1)"
  [[ -n "$window" ]]
}
wait_for 20 main_window || fail "no window titled Swaylet was shown"
eval "$(xdotool getwindowgeometry --shell "$window")"
win_x="$X" win_y="$Y" win_w="$WIDTH" win_h="$HEIGHT"
shot="$out/gallery.png"
window_shot() { import -window root -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$shot"; }
# The unfilled part of a slider's track has a colour of its own.
settings_drawn() { window_shot && find_colour "$shot" "#dcd8e6"; }
wait_for 60 settings_drawn || fail "the main window's page was not drawn"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Tab Return

# Where a colour is drawn, as the centre "X Y" and the width of its box.
centre_of() {
  [[ "$1" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] &&
    echo "$((BASH_REMATCH[3] + BASH_REMATCH[1] / 2)) $((BASH_REMATCH[4] + BASH_REMATCH[2] / 2)) ${BASH_REMATCH[1]}"
}
pink_at=""
both_listed() {
  window_shot && find_colour "$shot" "$aqua" && find_colour "$shot" "$pink" && pink_at="$found"
}
wait_for 30 both_listed || fail "the gallery does not show both synced charms (see $shot)"
read -r tile_x tile_y tile_w <<<"$(centre_of "$pink_at")"

# A folded category shows its charms as small round previews; a click on one
# unfolds it, and both synced charms show as tiles. The page lays itself out again as it unfolds: the pink tile is
# clicked once two screenshots in a row agree on where it is.
if ((tile_w < 40)); then
  xdotool mousemove --window "$window" "$tile_x" "$tile_y" click 1
fi
tile_shown() {
  local previous="$pink_at"
  local aqua_w
  window_shot && find_colour "$shot" "$aqua" || return 1
  read -r _ _ aqua_w <<<"$(centre_of "$found")"
  find_colour "$shot" "$pink" && pink_at="$found" || return 1
  read -r tile_x tile_y tile_w <<<"$(centre_of "$pink_at")"
  ((tile_w >= 40 && aqua_w >= 40)) && [[ "$pink_at" == "$previous" ]]
}
wait_for 20 tile_shown || fail "the synced charms' tiles were not shown (see $shot)"

# The desktop outside the main window, before and after the click.
desktop_shot() {
  import -window root "$1"
  mogrify -fill black -draw "rectangle $win_x,$win_y $((win_x + win_w - 1)),$((win_y + win_h - 1))" "$1"
}
desktop_shot "$out/gallery-desktop-before.png"
! find_colour "$out/gallery-desktop-before.png" "$pink" || fail "the pink charm hangs before the click"

xdotool mousemove --window "$window" "$tile_x" "$tile_y" click 1
hung() { grep -q '"charm": "e2e-pink-charm"' "$state"; }
wait_for 20 hung || fail "the click did not save the pink charm as the hanging one"
overlay_shows() { desktop_shot "$out/gallery-desktop-after.png" && find_colour "$out/gallery-desktop-after.png" "$pink"; }
wait_for 10 overlay_shows || fail "the overlay does not draw the pink charm"
window_shot
kill -0 "$pid" || fail "swaylet ended"
echo "the gallery listed both synced charms; a click hung the pink one; screenshots in $out"
