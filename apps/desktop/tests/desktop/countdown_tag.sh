#!/usr/bin/env bash
# The countdown tag of the real swaylet (run inside scripts/with-test-desktop.sh)
# with a storage server of ours whose catalogue switches the greetings on and
# holds a festival three days after the local date:
#  1. the tag hangs centred just under the charm, lets the pointer through to
#     the window beneath, takes no input focus and is on every workspace;
#  2. holding the charm hides it within a second; letting go shows it again;
#  3. a tap opens the saying bubble and the tag hides until the bubble closes;
#  4. without a compositor (SWAYLET_TEST_COMPOSITOR=0) its window is cut to
#     the pill: the window's corners show the black root window beneath;
#  5. in the main window's greetings page, "Add a time" writes a second time to
#     state.json and "Show one now" opens the bubble.
#
#   countdown_tag.sh SWAYLET STORAGE OUT_DIR NAME
set -euo pipefail
app="$1"
storage="$2"
out="$3"
name="$4"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_test "$name"

# A whole-hour offset that makes the local hour 12, far from midnight (POSIX
# counts west as positive, so UTC+5 is "LOC-5").
utc_hour=$((10#$(date -u +%H)))
east=$(((12 - utc_hour + 24) % 24))
((east > 12)) && east=$((east - 24))
export TZ="LOC$((-east))"
today=$(($(date -u -d "$(date +%F)" +%s) / 86400))

printf '{"features": {"greetings": true}, "festivals": [{"id": "e2e-fest", "name": "Test Festival", "emoji": "🎉", "date": "%s"}]}\n' \
  "$(date -d '+3 days' +%F)" >"$root/catalog-extra.json"
# The day's festival line is spent and the one greeting time (09:00) is not
# due at noon, so no bubble covers the tag until the test taps the charm.
printf '{"charm": "lucky-star", "placement": {"xFraction": 0.5}, "preferences": {"stepAside": false},
  "greetings": {"on": true, "times": [{"at": "09:00", "on": true, "text": ""}], "shown": {}, "lastLine": 0,
    "festivals": true, "festivalCountry": "", "festivalDays": 14, "festivalTag": true, "festivalShown": %s}}\n' \
  "$today" >"$state"
start_storage "$storage"

tag_shown() { [[ -n "$(window_with_role countdown)" ]]; }
tag_hidden() { ! tag_shown; }
bubble_shown() { [[ -n "$(window_with_role saying)" ]]; }
bubble_hidden() { ! bubble_shown; }
tag_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$(window_with_role countdown)")"
  tag_x="$X" tag_y="$Y" tag_w="$WIDTH" tag_h="$HEIGHT"
}
tag_shot() {
  tag_geometry
  import -window root -crop "${tag_w}x${tag_h}+${tag_x}+${tag_y}" +repage "$1"
}
# The view has drawn its text: the label's colour is on the tag.
tag_drawn() { tag_shown && tag_shot "$1" && find_colour "$1" "#ffe9b8" 8%; }

# The charm by its gold above the tag (whose label is golden too); sets
# charm_x/charm_y (its centre) and charm_bottom.
charm_found() {
  import -window root "$work/desktop.png"
  convert "$work/desktop.png" -crop "x${tag_y}+0+0" +repage "$work/above.png"
  find_colour "$work/above.png" "#F5C542" 12% || return 1
  charm_x=$((found_x + found_w / 2)) charm_y=$((found_y + found_h / 2))
  charm_bottom=$((found_y + found_h))
}
pointer_away() { xdotool mousemove 5 "$(($(xdotool getdisplaygeometry | cut -d' ' -f2) - 5))"; }

start_swaylet app1.log

# 1. The tag under the charm.
wait_until 40 "the countdown tag" tag_shown
wait_until 20 "the tag's text drawn" tag_drawn "$out/$name.png"
import -window root "$out/$name-desktop.png"
tag_geometry
wait_for 10 charm_found || fail "the charm was not found on the screen"
centre=$((tag_x + tag_w / 2))
((centre - charm_x <= 8 && charm_x - centre <= 8)) ||
  fail "the tag's centre $centre is not under the charm at $charm_x"
((tag_y >= charm_bottom - 10 && tag_y <= charm_bottom + 40)) ||
  fail "the tag's top $tag_y is not just below the charm's bottom $charm_bottom"

tag="$(window_with_role countdown)"
props="$(xprop -id "$tag")"
grep -q 'Client accepts input or input focus: False' <<<"$props" || fail "the tag takes the input focus: $props"
grep -q '_NET_WM_STATE_STICKY' <<<"$props" || grep -q '_NET_WM_DESKTOP(CARDINAL) = 4294967295' <<<"$props" ||
  fail "the tag is not on every workspace: $props"
# The pointer over the tag is over what lies beneath it (the desktop here).
xdotool mousemove $((tag_x + tag_w / 2)) $((tag_y + tag_h / 2))
sleep 0.3
eval "$(xdotool getmouselocation --shell)"
beneath="$WINDOW"
((beneath != tag)) || fail "the pointer over the tag lands on the tag itself"
pointer_away

if [[ "${SWAYLET_TEST_COMPOSITOR:-1}" == 0 ]]; then
  corners_black "$out/$name.png" || fail "the tag's corners do not show the root beneath (see $out/$name.png)"
fi

# 2. Holding the charm hides the tag; letting go shows it again.
approach_charm
# A busy machine may take a while to draw the charm's next frame.
sleep 1
xdotool mousedown 1
held_at=$SECONDS
wait_until 3 "the tag hidden while the charm is held" tag_hidden
((SECONDS - held_at <= 2)) || fail "the tag took $((SECONDS - held_at)) s to hide"
# Held well past a tap's length: the charm times a press by the frames that see
# it go down and up, and a release straight after the tag hid read as a tap on
# a busy machine, which opened the bubble and kept the tag hidden.
sleep 1
xdotool mouseup 1
pointer_away
wait_until 5 "the tag back after letting go" tag_shown

# 3. A tap opens the bubble; the tag stands aside until it closes.
wait_for 20 charm_at_rest || fail "the charm did not come to rest after letting go"
tap_charm
pointer_away
wait_until 30 "the bubble after a tap" bubble_shown
wait_until 3 "the tag hidden while the bubble shows" tag_hidden
wait_until 30 "the bubble closing" bubble_hidden
wait_until 5 "the tag back after the bubble" tag_shown
# 5. The greetings page, reached and used by the keyboard: the side bar's
# fifth stop (gallery, packs, create, timer, greetings); then the side bar's
# settings and about, the check for charms, the greeting switch, "Show one
# now" and the one time's check box, time and message come before "Add a
# time" (the web engine passes over the hanging charm's chip).
open_main_window "$app" || fail "the main window did not open"
# The tag bears the title "Swaylet" too: the main window is the one whose
# role is "main".
main_found() { window="$(window_with_role main)" && [[ -n "$window" ]]; }
wait_for 20 main_found || fail "no window with the role \"main\" opened"
eval "$(xdotool getwindowgeometry --shell "$window")"
win_x="$X" win_y="$Y" win_w="$WIDTH" win_h="$HEIGHT"
wait_for 60 settings_drawn "$work/main.png" || fail "the main window's page was not drawn"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Tab Tab Tab Tab Tab Return
# The page is there once its list of coming festivals shows the test's, near;
# after a fixed pause a busy machine could take the Tabs before the page is drawn.
greetings_drawn() { window_shot "$work/greetings.png" && find_colour "$work/greetings.png" "#fff3d6" 2%; }
wait_for 30 greetings_drawn || { window_shot "$out/$name-page.png"; fail "the greetings page was not drawn"; }
xdotool key Tab Tab Tab Tab Tab Tab Tab Tab Tab Return
two_times() { python3 -c 'import json,sys; sys.exit(len(json.load(open(sys.argv[1]))["greetings"]["times"]) != 2)' "$state"; }
wait_for 10 two_times || { window_shot "$out/$name-page.png"; fail "adding a time did not reach state.json"; }
window_shot "$out/$name-page.png"
# Back from "Add a time" over the two rows (check box, time, message, remove).
xdotool key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return
wait_until 30 "the bubble after \"Show one now\"" bubble_shown

echo "the tag hung at ${tag_x},${tag_y} (${tag_w}x${tag_h}) under the charm at ${charm_x}, let the pointer" \
  "through to ${beneath}, hid while held and while the bubble showed; screenshots in $out"
