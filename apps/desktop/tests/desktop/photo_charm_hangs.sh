#!/usr/bin/env bash
# A photo charm made in this home hangs when swaylet starts (run inside
# scripts/with-test-desktop.sh): a picture of one colour found nowhere else
# on the desktop is made into a photo charm through the command table; then
# swaylet starts, its scan of the own-charms folder registers the charm, and
# the overlay draws that colour.
set -euo pipefail
app="$1"
maker="$2"
out="$3"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/main_window.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/swaylet-photo-charm.XXXXXX")"
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$1"
  import -window root "$out/photo-charm-failed.png" 2>/dev/null || true
  echo "--- swaylet said:"
  cat "$work/app.log" 2>/dev/null || true
  exit 1
}

colour="#3a0ee0"
convert -size 90x90 "xc:$colour" "PNG24:$work/flat.png"
id="$("$maker" "$work/flat.png")" || fail "the photo charm was not made"
[[ "$id" =~ ^own-[0-9a-f]{10}$ ]] || fail "not an own charm's id: $id"
folder="$XDG_DATA_HOME/com.quillmarsh.swaylet/own-charms/$id"
cmp -s "$work/flat.png" "$folder/artwork.png" || fail "artwork.png is not the picture"
grep -q '"category": "photo"' "$folder/manifest.json" || fail "the manifest is not a photo charm's"
grep -q "\"charm\": \"$id\"" "$XDG_DATA_HOME/com.quillmarsh.swaylet/state.json" ||
  fail "the photo charm was not saved as the hanging one"

import -window root "$out/photo-charm-before.png"
! find_colour "$out/photo-charm-before.png" "$colour" 6% || fail "the colour is on the desktop already"
"$app" 2>"$work/app.log" &
pid=$!
drawn() { import -window root "$out/photo-charm.png" && find_colour "$out/photo-charm.png" "$colour" 6%; }
wait_for 30 drawn || fail "the overlay does not draw the photo charm"
kill -0 "$pid" || fail "swaylet ended"
echo "the photo charm $id hangs: drawn at $found (screenshot $out/photo-charm.png)"
