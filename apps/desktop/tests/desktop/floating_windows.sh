#!/usr/bin/env bash
# The floating windows of the real swaylet over a backdrop of one known
# colour (run inside scripts/with-test-desktop.sh, under a window manager or
# none, with a compositing manager or without): a storage server of ours
# switches the greetings, the scoreboard and the buddy on, lists a festival
# three days ahead and a live match, which state.json hangs; a water
# reminder is due. For the buddy's walker (first, while its visit waits for
# an answer), the countdown tag, the board, the saying bubble and the
# quick-add box, each in turn:
#   - a few pixels in from each corner of the window the backdrop shows, the
#     pointer there is over the backdrop, and a click there reaches it;
#   - the window's content is drawn where it stands;
#   - a click on the content does what it does: the walker's Done counts a
#     glass of water, the tag lets it through to the backdrop, the board
#     opens its full card, the bubble's × closes it, the box's Cancel closes
#     it.
# Screenshots of each window and of the desktop go to OUT_DIR, named NAME-….
#
#   floating_windows.sh SWAYLET STORAGE BACKDROP MENU_PROBE OUT_DIR NAME
set -euo pipefail
app="$1"
storage="$2"
backdrop_tool="$3"
probe="$4"
out="$5"
name="$6"
mkdir -p "$out"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/main_window.sh"
# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_workspace floating-windows

fail() {
  import -window root "$out/$name-failed.png" 2>/dev/null || true
  storage_fail "$1"
}

backdrop_colour="#2f6f8f"
"$backdrop_tool" "$backdrop_colour" >"$work/backdrop.out" &
pids+=($!)
wait_for 10 test -s "$work/backdrop.out" || fail "the backdrop did not show"
backdrop=$(($(head -n 1 "$work/backdrop.out")))

# A whole-hour offset that makes the local hour 12, far from midnight (POSIX
# counts west as positive, so UTC+5 is "LOC-5").
utc_hour=$((10#$(date -u +%H)))
east=$(((12 - utc_hour + 24) % 24))
((east > 12)) && east=$((east - 24))
export TZ="LOC$((-east))"
today=$(($(date -u -d "$(date +%F)" +%s) / 86400))
now_minute=$(($(date +%s) / 60 + east * 60))

mkdir -p "$root" "$(dirname "$state")"
printf '{"features": {"greetings": true, "scoreboard": true, "buddy": true},
  "festivals": [{"id": "e2e-fest", "name": "Test Festival", "emoji": "🎉", "date": "%s"}],
  "buddyReminders": [{"id": "water", "emoji": "💧", "name": "Water",
    "question": "Time for a glass of water?", "every": 60}]}\n' \
  "$(date -d '+3 days' +%F)" >"$root/catalog-extra.json"
cat >"$root/scores.json" <<'JSON'
{"updatedAt": 1700000000, "matches": [{"id": "ind-aus-1", "title": "T20 World Cup", "format": "t20",
  "status": "live", "teams": [{"short": "IND", "colour": "#1e63c7"}, {"short": "AUS", "colour": "#2e7d32"}],
  "innings": [{"team": 0, "runs": 189, "wickets": 6, "overs": "20.0"},
              {"team": 1, "runs": 150, "wickets": 3, "overs": "16.4"}],
  "note": "Australia need 40 from 20", "thisOver": ["1", "6"],
  "batters": [{"name": "Head", "runs": 71, "balls": 40, "fours": 7, "sixes": 3, "onStrike": true}],
  "bowler": {"name": "Bumrah", "figures": "3-0-21-2"}}]}
JSON
# The charm near the left, so that on a screen of 1600 × 1000 the tag under
# it, the board at the top right, the walker at the bottom and the box in
# the middle stand apart. The day's
# festival line is spent and no greeting is due; the water's snooze ran out
# a minute ago, so the buddy walks in at its first tick.
cat >"$state" <<JSON
{"charm": "lucky-star", "placement": {"xFraction": 0.12}, "preferences": {"stepAside": false},
 "greetings": {"on": true, "times": [{"at": "09:00", "on": true, "text": ""}], "shown": {}, "lastLine": 0,
   "festivals": true, "festivalCountry": "", "festivalDays": 14, "festivalTag": true,
   "festivalShown": $today},
 "scoreboard": {"matchId": "ind-aus-1", "design": "classic", "place": "right"},
 "buddy": {"on": true, "water": {"on": true, "every": 60}, "stretch": {"on": false, "every": 45},
   "eyes": {"on": false, "every": 20}, "own": [], "start": "00:00", "end": "23:59",
   "weekdaysOnly": false, "snoozed": {"water": $((now_minute - 1))}}}
JSON
start_storage "$storage" || fail "the storage server did not start"

"$app" 2>"$work/app.log" &
pid=$!
pids+=("$pid")
menu() { "$probe" --pid "$pid" "$@"; }
pointer_away() { xdotool mousemove 5 5; }

# Sets wx, wy, ww, wh to the window's place and size.
geometry_of() {
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)" || return 1
  wx="$X" wy="$Y" ww="$WIDTH" wh="$HEIGHT"
}
pixel_at() {
  convert "$1" -format "%[hex:p{$2,$3}]" info: 2>/dev/null
}
backdrop_hex="$(tr -d '#' <<<"$backdrop_colour" | tr '[:lower:]' '[:upper:]')"
presses() { grep -c '^press ' "$work/backdrop.out" || true; }

# The window's four corners, three pixels in: the backdrop shows there, the
# pointer is over it, and a click lands on it. $1 the window, $2 a name for
# its screenshots.
corners_show_the_backdrop() {
  local window="$1" label="$2" desktop="$work/$2-desktop.png"
  geometry_of "$window" || fail "the $label has no place on the screen"
  import -window root "$desktop"
  import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$out/$name-$label.png"
  local x y seen before
  for corner in "3 3" "$((ww - 4)) 3" "3 $((wh - 4))" "$((ww - 4)) $((wh - 4))"; do
    read -r x y <<<"$corner"
    x=$((wx + x)) y=$((wy + y))
    seen="$(pixel_at "$desktop" "$x" "$y")"
    [[ "$seen" == "$backdrop_hex" ]] ||
      fail "the $label covers its corner at $x,$y: #$seen, not the backdrop $backdrop_colour (see $out/$name-$label.png)"
    xdotool mousemove "$x" "$y"
    sleep 0.2
    eval "$(xdotool getmouselocation --shell)"
    ((WINDOW == backdrop)) ||
      fail "the pointer at the $label's corner $x,$y is over window $WINDOW ($(xwininfo -id "$WINDOW" | grep -E 'xwininfo|geometry' | tr -s ' \n' ' ')), not the backdrop $backdrop"
    before="$(presses)"
    xdotool click 1
    wait_for 5 test "$(presses)" -gt "$before" ||
      fail "a click at the $label's corner $x,$y did not reach the backdrop"
  done
  pointer_away
}

# ---- the buddy's walker ------------------------------------------------------------
walker() { window_with_role buddy; }
# Standing in the middle of the bottom with its Done button drawn.
middle=$((($(xdotool getdisplaygeometry | cut -d' ' -f1) - 340) / 2))
done_shown() {
  [[ -n "$(walker)" ]] && geometry_of "$(walker)" && ((wx == middle)) &&
    import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$work/walker.png" &&
    find_colour "$work/walker.png" "#3d8bfd" 3%
}
wait_until 90 "the water visit standing with its Done button" done_shown
done_x=$((wx + found_x + found_w / 2)) done_y=$((wy + found_y + found_h / 2))
corners_show_the_backdrop "$(walker)" walker
water_count() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["buddy"]["log"]["water"])' \
    "$state" 2>/dev/null
}
xdotool mousemove "$done_x" "$((done_y + 20))"
sleep 0.2
xdotool mousemove_relative -- 0 -20
sleep 0.3
xdotool click 1
pointer_away
water_counted() { [[ "$(water_count)" == 1 ]]; }
wait_until 10 "Done counting a glass of water" water_counted
walker_gone() { [[ -z "$(walker)" ]]; }
wait_until 30 "the walker walking out" walker_gone

# ---- the countdown tag ---------------------------------------------------------
tag() { window_with_role countdown; }
tag_drawn() {
  [[ -n "$(tag)" ]] && geometry_of "$(tag)" &&
    import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$work/tag.png" &&
    find_colour "$work/tag.png" "#ffe9b8" 8%
}
wait_until 60 "the countdown tag drawn" tag_drawn
corners_show_the_backdrop "$(tag)" tag
# The pill is drawn at the top of the window, centred, and lets a click
# through to the backdrop.
find_colour "$out/$name-tag.png" "#1d2430" 3% || fail "the tag's pill is not drawn (see $out/$name-tag.png)"
pill_x=$((wx + found_x + found_w / 2)) pill_y=$((wy + found_y + found_h / 2))
before="$(presses)"
xdotool mousemove "$pill_x" "$pill_y" click 1
wait_for 5 test "$(presses)" -gt "$before" || fail "a click on the tag did not pass through to the backdrop"
pointer_away

# ---- the board -------------------------------------------------------------------
board() { window_with_role scoreboard; }
board_drawn() {
  [[ -n "$(board)" ]] && geometry_of "$(board)" && ((ww != 320 || wh != 260)) &&
    import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$work/board.png" &&
    find_colour "$work/board.png" "#0f3d2e" 3%
}
wait_until 60 "the board drawn at its own size" board_drawn
corners_show_the_backdrop "$(board)" board
# A click on the card opens the full card: the window grows.
before_h="$wh"
xdotool mousemove $((wx + ww / 2)) $((wy + 90)) click 1
pointer_away
board_grown() { geometry_of "$(board)" && ((wh > before_h)); }
wait_until 10 "the board growing for its full card" board_grown
sleep 1
corners_show_the_backdrop "$(board)" board-full

# ---- the saying bubble -----------------------------------------------------------
# The charm by its gold above the tag (whose label is golden too).
charm_found() {
  geometry_of "$(tag)" || return 1
  import -window root "$work/desktop.png"
  convert "$work/desktop.png" -crop "x${wy}+0+0" +repage "$work/above.png"
  find_colour "$work/above.png" "#F5C542" 12% || return 1
  charm_x=$((found_x + found_w / 2)) charm_y=$((found_y + found_h / 2))
}
wait_for 20 charm_at_rest || fail "the charm was not found above its tag"
bubble() { window_with_role saying; }
bubble_drawn() {
  [[ -n "$(bubble)" ]] && geometry_of "$(bubble)" && ((ww != 680 || wh != 240)) &&
    import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$work/bubble.png" &&
    find_colour "$work/bubble.png" "#FFFAF0" 2%
}
tap_charm
pointer_away
wait_until 30 "the bubble after a tap" bubble_drawn
sleep 1
corners_show_the_backdrop "$(bubble)" bubble
# Its × closes it: the last of the buttons in its top right corner.
xdotool mousemove $((wx + ww - 16)) $((wy + 16)) click 1
pointer_away
bubble_gone() { [[ -z "$(bubble)" ]]; }
wait_until 10 "the bubble closed by its ×" bubble_gone

# ---- the quick-add box -----------------------------------------------------------
menu click "Add a reminder…" || fail "no \"Add a reminder…\" in the menu"
box() { window_with_role quick-add; }
box_drawn() {
  [[ -n "$(box)" ]] && geometry_of "$(box)" &&
    import -window root -crop "${ww}x${wh}+${wx}+${wy}" +repage "$work/box.png" &&
    find_colour "$work/box.png" "#5B4DE0" 2%
}
wait_until 30 "the quick-add box drawn" box_drawn
sleep 1
wait_until 5 "the quick-add box drawn" box_drawn
# "Add reminder" in the card's foot (the focused field's ring has its
# colour too), and Cancel left of it.
foot=$((wh - 110))
convert "$work/box.png" -crop "x110+0+$foot" +repage "$work/foot.png"
find_colour "$work/foot.png" "#5B4DE0" 2% || fail "no \"Add reminder\" in the box's foot"
add_x=$((wx + found_x)) add_y=$((wy + foot + found_y + found_h / 2))
corners_show_the_backdrop "$(box)" quick-add
xdotool mousemove $((add_x - 40)) "$add_y" click 1
pointer_away
box_gone() { [[ -z "$(box)" ]]; }
wait_until 10 "the box closed by Cancel" box_gone

import -window root "$out/$name-desktop.png"
echo "the tag, the board (and its full card), the walker, the bubble and the quick-add box showed the backdrop at their corners and let the pointer and clicks through there; their content took its clicks; screenshots in $out"
