#!/usr/bin/env bash
# The clock charm of the real program on a private desktop (run inside
# scripts/with-test-desktop.sh), with an own charm that has a clock face:
#   - its first hang shows the one-time tip card, and state.json records it;
#   - with the alarm set to the current minute (the next one when less than
#     15 s of it remain) the alarm card opens in that minute, a click on its
#     "Stop" closes it, and the ringing is over: the clock-alarm key then
#     opens the alarm's settings;
#   - started again with the alarm due, the clock-alarm key pressed while it
#     rings closes the card.
#
#   clock_alarm.sh SWAYLET OUT_DIR
set -euo pipefail
app="$1"
out="$2"
mkdir -p "$out"
data="$XDG_DATA_HOME/com.quillmarsh.swaylet"
state="$data/state.json"
log="$out/clock.log"
: >"$log"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/main_window.sh"

fail() {
  echo "FAIL: $*"
  import -window root "$out/clock-failed.png" 2>/dev/null || true
  echo "--- swaylet said:"
  cat "$log" 2>/dev/null || true
  exit 1
}

pid=""
stop_app() {
  if [[ -n "$pid" ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
}
trap stop_app EXIT

own="$data/own-charms/own-test-clock"
mkdir -p "$own"
cat >"$own/manifest.json" <<'EOF'
{"schemaVersion": 1, "id": "own-test-clock", "name": "Test clock", "description": "",
 "origin": "", "category": "photo", "artwork": {"kind": "svg", "path": "art.svg"}, "size": 60,
 "clock": {"center": [0.5, 0.5], "radius": 0.4}}
EOF
printf '<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60"><circle cx="30" cy="30" r="28" fill="#F5C542"/></svg>\n' \
  >"$own/art.svg"

# Starts swaylet hanging the clock in the middle of the screen, with these
# preferences.
start_app() {
  printf '{"charm": "own-test-clock", "placement": {"xFraction": 0.5}, "preferences": %s}\n' \
    "$1" >"$state"
  "$app" >>"$log" 2>&1 &
  pid=$!
  wait_for 20 xdotool search --onlyvisible --name '^Swaylet charm$' || fail "the charm did not show"
}

card_id() { window_with_role clock-card; }
card_shown() { [[ -n "$(card_id)" ]]; }
card_hidden() { ! card_shown; }
# The page has drawn its card on its plain ground and the window has taken
# the card's size; sets card_x/card_y and the shot $1 of the card alone.
card_drawn_at=""
card_drawn() {
  local id previous="$card_drawn_at"
  id="$(card_id)"
  [[ -n "$id" ]] || return 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  card_x="$X" card_y="$Y"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1" || return 1
  find_colour "$1" "#FFFAF0" 2% || return 1
  card_drawn_at="$WIDTH x $HEIGHT + $X + $Y"
  [[ "$card_drawn_at" == "$previous" ]]
}

# The alarm's minute: now, or the next one when less than 15 s of it remain.
# Sets alarm_at (HH:MM) and alarm_ends (when that minute is over, in seconds
# since the epoch).
choose_alarm_minute() {
  local now
  now="$(date +%s)"
  local minute_start=$((now - now % 60))
  if ((now - minute_start >= 45)); then
    minute_start=$((minute_start + 60))
  fi
  alarm_at="$(date -d "@$minute_start" +%H:%M)"
  alarm_ends=$((minute_start + 60))
}
alarm_preferences() {
  printf '{"stepAside": false, "clockTipShown": true, "clockChime": false, "clockAlarmOn": true, "clockAlarmAt": "%s"}' \
    "$alarm_at"
}
# The card opens in the alarm's minute: shown before that minute is over.
wait_for_alarm_card() {
  local seconds=$((alarm_ends - $(date +%s)))
  ((seconds > 0)) || fail "the alarm's minute $alarm_at was over before swaylet started"
  wait_for "$seconds" card_shown || fail "no alarm card in the minute $alarm_at"
  echo "the alarm card for $alarm_at showed at $(date +%T)" >>"$log"
  card_drawn_at=""
  wait_for 20 card_drawn "$1" || fail "the alarm card was not drawn (see $1)"
}

# ---- the tip -------------------------------------------------------------------
start_app '{"stepAside": false, "clockTipShown": false, "clockChime": false, "clockAlarmOn": false}'
tip_saved() { grep -q '"clockTipShown": true' "$state"; }
wait_for 15 tip_saved || fail "state.json did not record the clock tip"
wait_for 30 card_shown || fail "the clock charm showed no tip card"
wait_for 20 card_drawn "$out/clock-tip.png" || fail "the tip card was not drawn"
stop_app

# ---- the alarm card, stopped with its button -------------------------------------
choose_alarm_minute
start_app "$(alarm_preferences)"
shot="$out/clock-alarm.png"
wait_for_alarm_card "$shot"

# "Stop" is the one button filled with the card's accent colour; the card's
# edge and the other buttons have only a thin outline in it, which an erosion
# of the colour's mask takes away.
stop_box="$(convert "$shot" -alpha off -fuzz 4% -fill black +opaque "#D9BC78" \
  -morphology Erode Square:2 -format '%@' info: 2>/dev/null)"
if ! [[ "$stop_box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || ((BASH_REMATCH[1] < 8)); then
  fail "no \"Stop\" on the alarm card (see $shot)"
fi
stop_x=$((card_x + BASH_REMATCH[3] + BASH_REMATCH[1] / 2))
stop_y=$((card_y + BASH_REMATCH[4] + BASH_REMATCH[2] / 2))
echo "Stop at $stop_x,$stop_y" >>"$log"
# Brought there as a mouse brings it, in steps.
xdotool mousemove "$stop_x" "$((stop_y + 40))"
sleep 0.2
xdotool mousemove_relative -- 0 -20
sleep 0.2
xdotool mousemove_relative -- 0 -20
sleep 0.3
xdotool click 1
wait_for 5 card_hidden || fail "\"Stop\" did not close the alarm card"
xdotool mousemove 5 5

# No longer ringing, the clock-alarm key with a clock charm opens the alarm's
# settings in the main window (while ringing it would only stop the alarm).
xdotool key ctrl+alt+t
wait_for 30 main_window_shown || fail "the clock-alarm key after \"Stop\" opened no settings"
stop_app

# ---- the clock-alarm key while it rings --------------------------------------------
choose_alarm_minute
start_app "$(alarm_preferences)"
wait_for_alarm_card "$out/clock-alarm-again.png"
xdotool key ctrl+alt+t
wait_for 5 card_hidden || fail "the clock-alarm key did not close the ringing alarm's card"
main_window_shown && fail "the clock-alarm key while ringing opened the main window"
kill -0 "$pid" || fail "swaylet ended"
echo "tip card, the alarm stopped by its button and by the key; screenshots in $out"
