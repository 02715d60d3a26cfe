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

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_test gallery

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

start_storage "$storage"
start_swaylet app.log
synced() {
  [[ -f "$cache/e2e-aqua-charm/1/art.svg" && -f "$cache/e2e-pink-charm/1/art.svg" ]] &&
    grep -qF "[swaylet] charms changed" "$work/app.log"
}
wait_for 30 synced || fail "the charms were not synced"
grep -q '"charm": "lucky-star"' "$state" || fail "the star is not the charm hanging at first"

# The main window opens at the settings; the first stop of the keyboard is the
# side bar's gallery.
open_main_window "$app" || fail "the main window was not shown"
shot="$out/gallery.png"
wait_for 60 settings_drawn "$shot" || fail "the main window's page was not drawn"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Tab Return

both_listed() { window_shot "$shot" && find_colour "$shot" "$aqua" 6% && find_colour "$shot" "$pink" 6%; }
wait_for 30 both_listed || fail "the gallery does not show both synced charms (see $shot)"

# A folded category shows its charms as small round previews; a click on one
# unfolds it, and both synced charms show as tiles. The page lays itself out
# again as it unfolds: the pink tile is clicked once two screenshots in a row
# agree on where it is.
tile_x=$((found_x + found_w / 2)) tile_y=$((found_y + found_h / 2))
if ((found_w < 40)); then
  xdotool mousemove --window "$window" "$tile_x" "$tile_y" click 1
fi
pink_at=""
tile_shown() {
  local previous="$pink_at" aqua_w
  window_shot "$shot" && find_colour "$shot" "$aqua" 6% || return 1
  aqua_w="$found_w"
  find_colour "$shot" "$pink" 6% || return 1
  pink_at="$found" tile_x=$((found_x + found_w / 2)) tile_y=$((found_y + found_h / 2))
  ((found_w >= 40 && aqua_w >= 40)) && [[ "$pink_at" == "$previous" ]]
}
wait_for 20 tile_shown || fail "the synced charms' tiles were not shown (see $shot)"

# The desktop outside the main window, before and after the click.
desktop_shot "$out/gallery-desktop-before.png"
! find_colour "$out/gallery-desktop-before.png" "$pink" 6% || fail "the pink charm hangs before the click"

xdotool mousemove --window "$window" "$tile_x" "$tile_y" click 1
hung() { grep -q '"charm": "e2e-pink-charm"' "$state"; }
wait_for 20 hung || fail "the click did not save the pink charm as the hanging one"
overlay_shows() { desktop_shot "$out/gallery-desktop-after.png" && find_colour "$out/gallery-desktop-after.png" "$pink" 6%; }
wait_for 10 overlay_shows || fail "the overlay does not draw the pink charm"
window_shot "$shot"
kill -0 "$pid" || fail "swaylet ended"
echo "the gallery listed both synced charms; a click hung the pink one; screenshots in $out"
