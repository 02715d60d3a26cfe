#!/usr/bin/env bash
# The desk buddy walking in on the real program under a window manager (run
# inside scripts/with-test-desktop.sh --wm …): our storage server's catalogue
# switches the buddy on and lists the three habits, and serves a buddy
# character whose sprite sheets this test draws in a colour of their own.
# With the buddy on in state.json, that character chosen and a water reminder
# due at start (working hours over the whole day, every day, a snooze that
# has run out):
#   - "Call buddy now" clicked in the status-bar menu brings the walker window
#     in from the left along the bottom of the 1280 × 800 screen (its x
#     sampled while it slides) to stand in the middle; the hello walks out
#     after its reading time;
#   - the water visit comes (before it, perhaps, the start greeting, which
#     walks out by itself) with the character drawn from its sheets; its Done,
#     clicked, shows the reply and leaves a water count of 1 in state.json;
#   - "Pause for 1 hour" turns the submenu into "Desk buddy (paused)".
#
#   buddy_visits.sh <swaylet> <swaylet_test_storage> <swaylet_menu_probe> <screenshot folder>
set -euo pipefail
app="$1"
storage="$2"
probe="$3"
out="$4"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_test buddy

cat >"$root/catalog-extra.json" <<'JSON'
{"features": {"buddy": true},
 "buddyReminders": [
   {"id": "water", "emoji": "💧", "name": "Water", "question": "Time for a glass of water?",
    "every": 60},
   {"id": "break", "emoji": "🧘", "name": "Stretch", "question": "Stand up and stretch?",
    "every": 45},
   {"id": "eyes", "emoji": "👀", "name": "Eye rest", "question": "Look far away for 20 s?",
    "every": 20}]}
JSON

# The character: two 40 × 60 frames a sheet, in a colour nothing else draws.
sprite="#c800ff"
walker_dir="$root/e2e-walker/1"
mkdir -p "$walker_dir"
clip='{"sheet": "SHEET", "frames": 2, "columns": 2, "fps": 4, "width": 40, "height": 60, "bottom": 0}'
cat >"$walker_dir/manifest.json" <<JSON
{"schemaVersion": 1, "id": "e2e-walker", "name": "Test Walker", "description": "", "origin": "",
 "artwork": {"kind": "svg", "path": "art.svg"}, "size": 60,
 "buddy": {"walk": ${clip/SHEET/walk.png}, "talk": ${clip/SHEET/talk.png},
           "happy": ${clip/SHEET/happy.png}, "wave": ${clip/SHEET/wave.png}}}
JSON
printf '<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60"><rect width="60" height="60" fill="#808080"/></svg>\n' \
  >"$walker_dir/art.svg"
for sheet in walk talk happy wave; do
  convert -size 80x60 "xc:$sprite" -fill white -draw "rectangle 39,0 40,59" "$walker_dir/$sheet.png"
done

# The local minute now, as the buddy counts minutes; the water's snooze ran
# out a minute ago, so it is due at the first tick.
offset="$(date +%z)"
offset_minutes=$((10#${offset:1:2} * 60 + 10#${offset:3:2}))
[[ "${offset:0:1}" == "-" ]] && offset_minutes=$((-offset_minutes))
now_minute=$(($(date +%s) / 60 + offset_minutes))
cat >"$state" <<JSON
{"charm": "lucky-star",
 "buddy": {"on": true, "charm": "e2e-walker", "water": {"on": true, "every": 60},
           "stretch": {"on": false, "every": 45}, "eyes": {"on": false, "every": 20}, "own": [],
           "start": "00:00", "end": "23:59", "weekdaysOnly": false,
           "snoozed": {"water": $((now_minute - 1))}}}
JSON
start_storage "$storage"
start_swaylet app.log

# The submenu appears once the catalogue has switched the buddy on.
labels=""
for _ in $(seq 1 300); do
  labels="$(menu --wait-ms 1000 labels || true)"
  [[ "$labels" == *"Desk buddy["* ]] && break
  sleep 0.1
done
[[ "$labels" == *"Desk buddy[Add a reminder…,-,Call buddy now,Pause for 1 hour,Pause for today,Desk buddy settings…]"* ]] ||
  fail "no buddy submenu: $labels"

menu click "Call buddy now" || fail "no \"Call buddy now\" in the menu"

# The walker: the one window titled Swaylet, as the main window is not open.
walker=""
for _ in $(seq 1 200); do
  walker="$(xdotool search --onlyvisible --name '^Swaylet$' 2>/dev/null | head -n 1 || true)"
  [[ -n "$walker" ]] && break
  sleep 0.05
done
[[ -n "$walker" ]] || fail "the walker window did not show"

# Its left edge while it slides from off the left edge to the middle
# ((1280 − 340) / 2 = 470), standing on the bottom edge (800 − 440 = 360).
xs=()
for _ in $(seq 1 300); do
  eval "$(xdotool getwindowgeometry --shell "$walker" 2>/dev/null)" || break
  xs+=("$X")
  [[ "$X" == 470 ]] && break
  sleep 0.02
done
[[ "${X:-}" == 470 && "${Y:-}" == 360 && "${WIDTH:-}" == 340 && "${HEIGHT:-}" == 440 ]] ||
  fail "the walker stands at ${WIDTH:-?}x${HEIGHT:-?}+${X:-?}+${Y:-?}, wanted 340x440+470+360 (x went ${xs[*]})"
distinct="$(printf '%s\n' "${xs[@]}" | sort -un | wc -l)"
((distinct >= 4)) || fail "the walker jumped instead of sliding: x went ${xs[*]}"
((xs[0] < 200)) || fail "the walk began at x ${xs[0]}, not near the left edge"
sleep 0.5
import -window root "$out/buddy-standing.png" 2>/dev/null || true

# A greeting has no buttons: it leaves after its 5.5 s reading time and hides.
gone=""
for _ in $(seq 1 300); do
  if ! xdotool search --onlyvisible --name '^Swaylet$' >/dev/null 2>&1; then
    gone=yes
    break
  fi
  sleep 0.1
done
[[ -n "$gone" ]] || fail "the walker did not walk out"

# ---- the water visit, answered Done ---------------------------------------------
visit_shot="$out/buddy-water.png"
walker_shown() { xdotool search --onlyvisible --name '^Swaylet$' 2>/dev/null | grep -qx "$walker"; }
walker_shot() {
  eval "$(xdotool getwindowgeometry --shell "$walker" 2>/dev/null)" || return 1
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1" 2>/dev/null
}
# Standing in the middle with a Done button drawn (a greeting has none).
done_shown() {
  walker_shown && walker_shot "$visit_shot" && [[ "$X" == 470 ]] &&
    find_colour "$visit_shot" "#3d8bfd" 3%
}
wait_for 90 done_shown || fail "no visit with a Done button came"
done_x=$((X + found_x + found_w / 2)) done_y=$((Y + found_y + found_h / 2))
find_colour "$visit_shot" "$sprite" 4% ||
  fail "the character was not drawn from its sprite sheets (see $visit_shot)"

# Brought onto Done as a mouse brings it, in steps.
xdotool mousemove "$done_x" "$((done_y + 30))"
sleep 0.2
xdotool mousemove_relative -- 0 -15
sleep 0.2
xdotool mousemove_relative -- 0 -15
sleep 0.3
xdotool click 1
xdotool mousemove 5 5
water_count() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["buddy"]["log"]["water"])' \
    "$state" 2>/dev/null
}
water_counted() { [[ "$(water_count)" == 1 ]]; }
# The reply shows only for its reading time before the walk out, so it is
# looked for first; the count stays in the state file.
reply_shot="$out/buddy-reply.png"
reply_shown() { walker_shot "$reply_shot" && find_colour "$reply_shot" "#fff3dc" 2%; }
wait_for 5 reply_shown || fail "Done showed no reply (see $reply_shot)"
wait_for 10 water_counted || fail "Done left the water count at $(water_count)"
walker_hidden() { ! walker_shown; }
wait_for 30 walker_hidden || fail "the walker did not walk out after its reply"

menu click "Pause for 1 hour" || fail "no \"Pause for 1 hour\" in the menu"
for _ in $(seq 1 100); do
  labels="$(menu --wait-ms 1000 labels || true)"
  [[ "$labels" == *"Desk buddy (paused)[Add a reminder…,-,Call buddy now,Resume reminders,"* ]] && break
  sleep 0.05
done
[[ "$labels" == *"Desk buddy (paused)["* ]] || fail "the submenu was not paused: $labels"
echo "the buddy walked in (x ${xs[*]}), stood at 470,360, walked out; the water visit's Done counted a glass; the submenu shows the pause"
