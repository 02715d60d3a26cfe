#!/usr/bin/env bash
# A photo charm made on the create page of the real program (run inside
# scripts/with-test-desktop.sh, with sound): a storage server of ours serves a
# catalogue with one style and one shelf, and the style's two sample pictures
# under "uploads/"; "user-dirs.dirs" names a Pictures folder of the test's own.
#   - the main window's "Create with AI", reached by the keyboard, shows the
#     style's card with its sample, which came through the relay and is kept in
#     "charms/prompts";
#   - the style chosen, a green-screen picture is uploaded through GTK's file
#     chooser; the preview shows the figure without its green; the play button
#     sounds on the sink's monitor; saved, the charm hangs on the desktop and its
#     folder holds "artwork.png" and "manifest.json";
#   - edited to "spin", its manifest's tap ritual spins;
#   - shared: "Copy picture" puts an image/png on the CLIPBOARD and "Save
#     picture" writes a PNG into the Pictures folder's "Swaylet";
#   - deleted: its folder goes and the star hangs again.
# The page cannot be asked where its controls are: the test clicks pictures
# found by their colours and moves between controls with the keyboard.
set -euo pipefail
app="$1"
storage="$2"
out="$3"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_test create
own="$XDG_DATA_HOME/com.quillmarsh.swaylet/own-charms"

# Colours found nowhere else on the desktop: the two samples and the figure of
# the uploaded picture, on a green screen.
before="#12d4c6"
after="#9a1fb0"
figure="#e03c14"
green="#00ff00"
star="#F5C542"

mkdir -p "$root/uploads"
convert -size 96x96 "xc:$before" "PNG24:$root/uploads/e2e-before.png"
convert -size 96x96 "xc:$after" "PNG24:$root/uploads/e2e-after.png"
picture_entry() {
  local file="$root/uploads/$1"
  printf '{"path": "uploads/%s", "sha256": "%s", "size": %s}' "$1" \
    "$(sha256sum "$file" | cut -d' ' -f1)" "$(stat -c %s "$file")"
}
cat >"$root/catalog-extra.json" <<EOF
{"charmPrompts": [{"id": "e2e-sticker", "title": "Sticker Test Style",
  "prompt": "Draw the person as a round sticker on a plain green background.",
  "before": $(picture_entry e2e-before.png), "after": $(picture_entry e2e-after.png),
  "effect": "hop", "sound": "chime.wav", "category": "e2e-shelf"}],
 "promptCategories": [{"id": "e2e-shelf", "name": "Test Shelf"}]}
EOF
upload="$HOME/green-screen.png"
convert -size 240x240 "xc:$green" -fill "$figure" -draw 'circle 120,130 120,60' "PNG24:$upload"

pictures="$HOME/Photo album"
mkdir -p "$pictures"
# shellcheck disable=SC2016 # the file names $HOME as the desktop writes it
printf 'XDG_PICTURES_DIR="$HOME/Photo album"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"

start_storage "$storage"
start_swaylet app.log
catalogue_read() { grep -q "catalog.json 200" "$work/storage.log" && [[ -f "$state" ]]; }
wait_for 30 catalogue_read || fail "swaylet did not read the catalogue"

# ---- the create page, by the keyboard ----------------------------------------
open_main_window "$app" || fail "the main window was not shown"
shot="$out/create-page.png"
wait_for 60 settings_drawn "$shot" || fail "the main window's page was not drawn"
xdotool windowfocus --sync "$window" 2>/dev/null || true
# Gallery, packs, then "Create with AI".
xdotool key Tab Tab Tab Return

# The card asks for its sample as it shows; its picture comes through the relay
# and lands in the cache under its digest.
drawn() { window_shot "$shot" && find_colour "$shot" "$1" 6%; }
wait_for 30 drawn "$after" || fail "the style card's sample was not drawn (see $shot)"
relayed() { grep -q "GET /swaylet-api/storage/v1/object/public/swaylet-packs/uploads/$1 200" "$work/storage.log"; }
relayed e2e-after.png || fail "the sample did not come through the relay"
cached() {
  cmp -s "$root/uploads/$1" "$cache/prompts/$(sha256sum "$root/uploads/$1" | cut -d' ' -f1).png"
}
cached e2e-after.png || fail "the sample is not kept in charms/prompts"

# A click in the middle of what was found on a screenshot of the main window.
click_found() {
  [[ "$found" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  xdotool mousemove "$((win_x + BASH_REMATCH[3] + BASH_REMATCH[1] / 2))" \
    "$((win_y + BASH_REMATCH[4] + BASH_REMATCH[2] / 2))" click 1
}

# Chosen by a click, opened by Enter: the make view shows both samples.
click_found
sleep 0.3
xdotool key Return
wait_for 30 drawn "$before" || fail "the make view's first sample was not drawn (see $shot)"
before_at="$found"
wait_for 10 drawn "$after" || fail "the make view's second sample was not drawn (see $shot)"
relayed e2e-before.png || fail "the first sample did not come through the relay"
cached e2e-before.png || fail "the first sample is not kept in charms/prompts"
window_shot "$out/create-make.png"

# ---- upload through the file chooser -----------------------------------------
# From the sample (a click starts the keyboard's way there): the prompt, copy,
# the two assistants, then upload.
found="$before_at"
click_found
xdotool key Tab Tab Tab Tab Tab Return
chooser=""
chooser_shown() {
  chooser="$(window_with_role GtkFileChooserDialog)"
  [[ -n "$chooser" ]]
}
wait_for 20 chooser_shown || fail "the upload button opened no file chooser"
xdotool windowfocus --sync "$chooser" 2>/dev/null || true
xdotool key ctrl+l
xdotool type --delay 10 "$upload"
# The location's completion may take the first Return as its own.
chooser_gone() { [[ -z "$(window_with_role GtkFileChooserDialog)" ]]; }
for _ in 1 2 3; do
  xdotool key Return
  wait_for 3 chooser_gone && break
done
chooser_gone || fail "the file chooser did not take the picture"
wait_for 20 drawn "$figure" || fail "the uploaded picture was not shown (see $shot)"
! find_colour "$shot" "$green" 6% || fail "the green screen was not removed from the preview (see $shot)"
window_shot "$out/create-prepared.png"

# ---- the play button, heard on the sink's monitor -----------------------------
parec -d "$SWAYLET_TEST_SINK.monitor" --format=s16le --rate=22050 --channels=1 >"$work/sound.raw" &
pids+=($!)
recorder=$!
sleep 1
# From the upload button: the removal switch, its strength, the tint switch,
# the cord point's two sliders, name, effect, sound, then play.
xdotool key Tab Tab Tab Tab Tab Tab Tab Tab Tab Return
heard() { sink_heard "$work/sound.raw"; }
wait_for 15 heard || fail "the play button played nothing on the sink"
kill "$recorder"

# ---- saved: it hangs, with its files -------------------------------------------
# The size choice, then "Save and hang it".
xdotool key Tab Tab Return
charm=""
saved() {
  charm="$(sed -n 's/^ *"charm": "\(own-[0-9a-f]*\)".*/\1/p' "$state")"
  [[ -n "$charm" && -f "$own/$charm/artwork.png" && -f "$own/$charm/manifest.json" ]]
}
wait_for 20 saved || fail "saving did not hang a photo charm with artwork.png and manifest.json"
grep -q '"category": "photo"' "$own/$charm/manifest.json" || fail "the manifest is not a photo charm's"
grep -q '"name": "Sticker Test Style"' "$own/$charm/manifest.json" || fail "the charm is not named after the style"
[[ "$(identify -format '%m' "$own/$charm/artwork.png")" == PNG ]] || fail "artwork.png is not a PNG"

# The desktop outside the main window.
hangs() { desktop_shot "$out/$3" && find_colour "$out/$3" "$1" "$2"; }
wait_for 20 hangs "$figure" 6% create-hanging.png ||
  fail "the overlay does not draw the new charm (see $out/create-hanging.png)"

# ---- your photo charms: edit ------------------------------------------------------
# The header's chip shows the charm now hanging; a click there starts the
# keyboard's way to the tabs: Styles, then Your photo charms.
header="$work/header.png"
chip_found() {
  import -window root -crop "$((win_w / 2))x150+$((win_x + win_w / 2))+$win_y" +repage "$header" &&
    find_colour "$header" "$figure" 6%
}
wait_for 10 chip_found || fail "the header does not show the new charm"
xdotool mousemove "$((win_x + win_w / 2 + found_x + found_w / 2))" "$((win_y + found_y + found_h / 2))" click 1
xdotool key Tab Right
# The list shows the charm's picture below the header, right of the side bar.
listed() {
  import -window root -crop "$((win_w - 300))x$((win_h - 200))+$((win_x + 300))+$((win_y + 200))" +repage \
    "$work/list.png" && find_colour "$work/list.png" "$figure" 6%
}
wait_for 10 listed || fail "your photo charms do not list the new charm"
# Share, then Edit.
xdotool key Tab Tab Return

# A dialog is the one white box left undimmed; given, at least this size.
dialog_open() {
  window_shot "$shot" && find_colour "$shot" "#ffffff" && ((found_w >= "$1" && found_h >= "$2"))
}
dialog_closed() { ! dialog_open 300 300; }
wait_for 20 dialog_open 500 450 || fail "the edit dialog did not open (see $shot)"
window_shot "$out/create-edit.png"
cp "$own/$charm/manifest.json" "$work/manifest-before.json"
# The name has the focus: the effect's list two down from hop is spin; back
# past the name, the dialog's last control is "Save changes".
xdotool key Tab Down Down
sleep 0.3
xdotool key shift+Tab shift+Tab Return
spins() { grep -q '"type": "spin"' "$own/$charm/manifest.json"; }
wait_for 20 spins || fail "the manifest does not spin after the edit"
! cmp -s "$work/manifest-before.json" "$own/$charm/manifest.json" || fail "the manifest did not change"
grep -q '"name": "Sticker Test Style"' "$own/$charm/manifest.json" || fail "the edit changed the name"
wait_for 10 dialog_closed || fail "the edit dialog stayed open"

# ---- share: copy and save -----------------------------------------------------------
# The focus is back on Edit; Share is before it.
xdotool key shift+Tab Return
# The preview is drawn in the dialog, the only place the figure is not dimmed
# but the charm itself at the window's left edge.
preview_drawn() {
  dialog_open 400 450 || return 1
  local box="$found_w x $found_h + $found_x + $found_y"
  convert "$shot" -crop "${box// /}" +repage "$work/dialog.png" && find_colour "$work/dialog.png" "$figure" 6%
}
wait_for 20 preview_drawn || fail "the share maker's preview was not drawn (see $shot)"
window_shot "$out/create-share.png"
# From the kind: the backdrop, Close, then "Copy picture".
xdotool key Tab Tab Tab Return
copied() {
  timeout 5 xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png &&
    timeout 5 xclip -selection clipboard -t image/png -o >"$work/copied.png" 2>/dev/null &&
    [[ "$(identify -format '%m' "$work/copied.png" 2>/dev/null)" == PNG ]]
}
wait_for 20 copied || fail "Copy picture put no image/png on the CLIPBOARD"
find_colour "$work/copied.png" "$figure" 6% || fail "the copied picture does not show the charm"
# Then "Save picture".
xdotool key Tab Return
saved_picture=""
picture_saved() {
  saved_picture="$(find "$pictures/Swaylet" -name '*.png' -print -quit 2>/dev/null)"
  [[ -n "$saved_picture" ]] && [[ "$(identify -format '%m' "$saved_picture" 2>/dev/null)" == PNG ]]
}
wait_for 20 picture_saved || fail "Save picture wrote no PNG into $pictures/Swaylet"
find_colour "$saved_picture" "$figure" 6% || fail "the saved picture does not show the charm"
xdotool key Escape
wait_for 10 dialog_closed || fail "the share maker stayed open"

# ---- delete ------------------------------------------------------------------------------
# The focus is back on Share: Edit, Delete, and the question's yes.
xdotool key Tab Tab Return
wait_for 10 drawn "#b42335" || fail "Delete asked nothing (see $shot)"
xdotool key Return
deleted() { [[ ! -e "$own/$charm" ]] && grep -q '"charm": "lucky-star"' "$state"; }
wait_for 20 deleted || fail "deleting did not remove the charm's folder and hang the star"
star_back() { hangs "$star" 12% create-star-again.png && ! find_colour "$out/create-star-again.png" "$figure" 6%; }
wait_for 20 star_back || fail "the star does not hang again (see $out/create-star-again.png)"
window_shot "$out/create-deleted.png"
kill -0 "$pid" || fail "swaylet ended"
echo "a photo charm made from an upload hung, sounded, spun, was copied, saved and deleted; screenshots in $out"
