#!/usr/bin/env bash
# The charm timer of the real program (run inside scripts/with-test-desktop.sh):
#   - two own photo charms are the favourites, and a favourites timer "at set
#     times" whose row at the current minute names the charm that does not
#     hang: within one tick (20 s) the overlay draws that charm and
#     state.json says so, its "rotation" keys in their order;
#   - "Charm timer…" in the status-bar menu opens the main window on the timer
#     page with the running timer;
#   - a state file whose timer changes "weekly" is kept as state.json.bad and
#     the program starts afresh.
#
#   charm_timer.sh SWAYLET MENU_PROBE OUT_DIR
set -euo pipefail
app="$1"
probe="$2"
out="$3"
folder="$XDG_DATA_HOME/com.quillmarsh.swaylet"
state="$folder/state.json"
log="$out/charm-timer.log"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/main_window.sh"

pid=""
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true' EXIT
fail() {
  echo "FAIL: $*"
  import -window root "$out/charm-timer-failed.png" 2>/dev/null || true
  echo "--- swaylet said:"
  cat "$log" 2>/dev/null || true
  exit 1
}

# An own photo charm whose picture is one colour found nowhere else on the desktop.
own_charm() {
  local id="$1" colour="$2"
  mkdir -p "$folder/own-charms/$id"
  printf '{"schemaVersion": 1, "id": "%s", "name": "%s", "description": "", "origin": "",
  "artwork": {"kind": "png", "path": "artwork.png"}, "size": 60, "category": "photo"}\n' \
    "$id" "$id" >"$folder/own-charms/$id/manifest.json"
  convert -size 60x60 "xc:$colour" "PNG32:$folder/own-charms/$id/artwork.png"
}
aqua="#00e0a0"
pink="#ff00c8"
own_charm own-aqua "$aqua"
own_charm own-pink "$pink"

# Aqua took its turn two minutes ago, pink's turn is this minute (either is
# still in force should the minute turn before the tick).
aqua_at="$(date -d '-2 min' +%H:%M)"
pink_at="$(date +%H:%M)"
cat >"$state" <<EOF
{
  "charm": "own-aqua",
  "favorites": ["own-aqua", "own-pink"],
  "rotation": {"times": [{"charm": "own-aqua", "at": "$aqua_at"}, {"charm": "own-pink", "at": "$pink_at"}],
               "source": "favorites", "every": "times", "lastChange": 1}
}
EOF

desktop_shot() { import -window root "$1"; }
draws() {
  local shot="$out/charm-timer-$1.png"
  desktop_shot "$shot" && find_colour "$shot" "$2" 6%
}

"$app" >"$log" 2>&1 &
pid=$!
wait_for 20 draws aqua "$aqua" || fail "the overlay does not draw the aqua charm at start"
hung() { grep -q '"charm": "own-pink"' "$state"; }
wait_for 40 hung || fail "no tick hung the pink charm: $(cat "$state")"
wait_for 10 draws pink "$pink" || fail "the overlay does not draw the pink charm"

keys="$(sed -n '/^  "rotation": {/,/^  }/p' "$state" | sed -n 's/^    "\([A-Za-z]*\)".*/\1/p' | tr '\n' ' ')"
[[ "$keys" == "source pack every shuffle paused lastChange times " ]] ||
  fail "the timer's keys are written as: $keys"
grep -q '"at": "'"$pink_at"'"' "$state" || fail "the pink row was not kept: $(cat "$state")"

# The timer's page from the status-bar menu: its running card carries a green
# badge no other part of the page is drawn in.
"$probe" --pid "$pid" --wait-ms 10000 click "Charm timer…" || fail "no \"Charm timer…\" in the menu"
wait_for 20 main_window_shown || fail "the menu item opened no window"
eval "$(xdotool getwindowgeometry --shell "$window")"
win_x="$X" win_y="$Y" win_w="$WIDTH" win_h="$HEIGHT"
shot="$out/charm-timer-page.png"
running_shown() { window_shot "$shot" && find_colour "$shot" "#e3f4ea"; }
wait_for 60 running_shown || fail "the timer page does not show the running timer (see $shot)"

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""

# A timer changing "weekly" cannot be read: the whole file is kept aside.
printf '{"charm": "own-pink", "favorites": ["own-pink"], "rotation": {"every": "weekly"}}\n' >"$state"
"$app" >"$log" 2>&1 &
pid=$!
fresh() { [[ -f "$folder/state.json.bad" ]] && grep -q '"rotation": null' "$state"; }
wait_for 20 fresh || fail "the unreadable state was not set aside: $(ls "$folder")"
grep -q '"weekly"' "$folder/state.json.bad" || fail "state.json.bad is not the old file"
grep -q '"favorites": \[\]' "$state" || fail "the fresh state kept favourites: $(cat "$state")"
grep -qF "unknown variant \`weekly\`" "$log" || fail "swaylet did not say why it set the file aside"
echo "the timer hung the pink charm on its tick, the menu opened its page, and a weekly timer was set aside"
