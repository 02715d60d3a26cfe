#!/usr/bin/env bash
# The quick-add box on the real program under a window manager (run inside
# scripts/with-test-desktop.sh --wm …): with our storage server's catalogue
# switching the buddy on and the buddy on in state.json, the add-reminder
# shortcut opens the box centred on the 1280 × 800 screen a third of the free
# height down, with the keyboard focus in its text field; typed text and Enter
# put the reminder into state.json and the box hides 1.2 s later. "Add a
# reminder…" in the status-bar menu opens it again with an empty form. With
# "buddy.own" switched off the shortcut opens the main window instead.
#
#   quick_add.sh <swaylet> <swaylet_test_storage> <swaylet_menu_probe> <screenshot folder>
set -euo pipefail
app="$1"
storage="$2"
probe="$3"
out="$4"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_test quick-add

printf '{"features": {"buddy": true}}\n' >"$root/catalog-extra.json"
cat >"$state" <<'JSON'
{"charm": "lucky-star",
 "buddy": {"on": true, "water": {"on": false, "every": 60}, "own": []}}
JSON
start_storage "$storage"
export SWAYLET_CATALOG_SYNC_PERIOD=2
start_swaylet app.log
box() { window_with_role quick-add; }
box_shows() { [[ -n "$(box)" ]]; }
box_hidden() { [[ -z "$(box)" ]]; }
own_texts() {
  python3 -c 'import json,sys; print("|".join(r["text"] for r in json.load(open(sys.argv[1]))["buddy"]["own"]))' "$state" 2>/dev/null
}
has_texts() { [[ "$(own_texts)" == "$1" ]]; }
# The page is drawn once its accent-coloured add button shows: the box is
# mapped before the first web view's page has loaded on a busy machine.
form_drawn() {
  import -window root "$work/quick-add-poll.png" 2>/dev/null &&
    find_colour "$work/quick-add-poll.png" "#5B4DE0" 2%
}
focused_on_box() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$(box)" ]]; }

# The submenu offers the reminder once the catalogue has switched the buddy on.
labels=""
for _ in $(seq 1 300); do
  labels="$(menu --wait-ms 1000 labels || true)"
  [[ "$labels" == *"Desk buddy[Add a reminder…"* ]] && break
  sleep 0.1
done
[[ "$labels" == *"Desk buddy[Add a reminder…"* ]] || fail "no buddy submenu: $labels"

xdotool mousemove 200 200
xdotool key ctrl+alt+b
wait_until 10 "the box to show after the shortcut" box_shows
window="$(box)"
eval "$(xdotool getwindowgeometry --shell "$window")"
# (1280 − 600) / 2 = 340; (800 − 470) / 3 = 110.
[[ "$X" == 340 && "$Y" == 110 && "$WIDTH" == 600 && "$HEIGHT" == 470 ]] ||
  fail "the box opened at ${WIDTH}x${HEIGHT}+${X}+${Y}, wanted 600x470+340+110"
wait_until 5 "the box to have the keyboard focus" focused_on_box
wait_until 20 "the box's form to be drawn" form_drawn
# The text field takes the focus 40 ms after the view resets.
sleep 0.5
import -window root "$out/quick-add-open.png" 2>/dev/null || true
xdotool type --delay 20 'Drink water'
# The box hides 1.2 s after the save, which comes after the key: counted from
# a moment before the key, a look that finds it gone must end no sooner, and
# so must the wait for it to go. (On a busy machine the looks may come late,
# so a late look that finds it gone proves nothing.)
since_key() { echo $((($(date +%s%N) - before_key) / 1000000)); }
before_key=$(date +%s%N)
xdotool key Return
wait_until 5 "the typed reminder in state.json" has_texts 'Drink water'
if ! box_shows; then
  looked=$(since_key)
  ((looked >= 1200)) || fail "the box went within ${looked} ms of the add, before its added card's 1.2 s"
fi
wait_until 5 "the box to hide after the add" box_hidden
hidden=$(since_key)
((hidden >= 1200)) || fail "the box hid within ${hidden} ms of the add, not 1.2 s after it"

menu click "Add a reminder…" || fail "no \"Add a reminder…\" in the menu"
wait_until 10 "the box to show from the menu" box_shows
eval "$(xdotool getwindowgeometry --shell "$(box)")"
# Placed by the height it had when it opened (the added card's, smaller),
# then grown by the view to its form's card: centred, and on the screen.
[[ "$X" == 340 && "$WIDTH" == 600 && "$Y" -gt 110 && $((Y + HEIGHT)) -le 800 ]] ||
  fail "the box reopened at ${WIDTH}x${HEIGHT}+${X}+${Y}, wanted x 340 below y 110 and on the screen"
wait_until 5 "the reopened box to have the focus" focused_on_box
wait_until 20 "the reopened box's form to be drawn" form_drawn
sleep 0.5
# An empty form: the new text is not added to the last one's.
xdotool type --delay 20 'Stretch'
xdotool key Return
wait_until 5 "the second reminder in state.json" has_texts 'Drink water|Stretch'
wait_until 5 "the box to hide after the second add" box_hidden

# Without own reminders the shortcut opens the main window instead.
printf '{"features": {"buddy": true, "buddy.own": false}}\n' >"$root/catalog-extra.json"
for _ in $(seq 1 300); do
  labels="$(menu --wait-ms 1000 labels || true)"
  [[ "$labels" == *"Desk buddy["* && "$labels" != *"Add a reminder…"* ]] && break
  sleep 0.1
done
[[ "$labels" != *"Add a reminder…"* ]] || fail "the menu still offers the reminder: $labels"
xdotool key ctrl+alt+b
main_shows() { [[ -n "$(window_with_role main)" ]]; }
wait_until 10 "the main window after the shortcut" main_shows
box_hidden || fail "the box showed with own reminders off"
echo "the box opened at 340,110 with the focus, added 'Drink water' and hid within ${hidden} ms, reopened from the menu empty, and gave way to the main window with own reminders off"
