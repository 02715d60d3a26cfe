#!/usr/bin/env bash
# The board window of the real swaylet (run inside scripts/with-test-desktop.sh)
# with a storage server of ours serving the score file and the catalogue
# switching the scoreboard on, and a match hung in state.json:
#  1. the board hangs at the top right of the screen and takes no focus;
#  2. a score file with a new six makes it burst at the next poll;
#  3. a click opens the full card and the window grows;
#  4. a full-screen window hides it, and it comes back once that ends;
#  5. the catalogue switching the scoreboard off hides it.
# Screenshots go to $4.
set -euo pipefail
app="$1"
storage="$2"
full_screen="$3"
shots="$4"

out="$shots"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_test scoreboard-board

scores() {
  cat >"$root/scores.json.tmp" <<JSON
{"updatedAt": 1700000000, "matches": [{"id": "ind-aus-1", "title": "T20 World Cup", "format": "t20",
  "status": "live", "teams": [{"short": "IND", "colour": "#1e63c7"}, {"short": "AUS", "colour": "#2e7d32"}],
  "innings": [{"team": 0, "runs": 189, "wickets": 6, "overs": "20.0"},
              {"team": 1, "runs": 150, "wickets": 3, "overs": "16.4"}],
  "note": "Australia need 40 from 20", "thisOver": ["1", "6"],
  "batters": [{"name": "Head", "runs": 71, "balls": 40, "fours": 7, "sixes": 3, "onStrike": true}],
  "bowler": {"name": "Bumrah", "figures": "3-0-21-2"},
  "moment": {"seq": $1, "kind": "six"}}]}
JSON
  mv "$root/scores.json.tmp" "$root/scores.json"
}
switch_scoreboard() {
  printf '{"features": {"scoreboard": %s}}\n' "$1" >"$root/catalog-extra.json.tmp"
  mv "$root/catalog-extra.json.tmp" "$root/catalog-extra.json"
}

switch_scoreboard true
scores 6
printf '{"scoreboard": {"matchId": "ind-aus-1", "design": "classic", "place": "right"}}\n' >"$state"
start_storage "$storage"

# The board is the top-level window whose role is its label.
board=""
find_board() {
  local id
  for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    if xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '"scoreboard"'; then
      board="$id"
      return 0
    fi
  done
  return 1
}
board_viewable() { xwininfo -id "$board" 2>/dev/null | grep -q 'Map State: IsViewable'; }
board_hidden() { ! board_viewable; }
# Sets bx, by, bw, bh.
board_geometry() {
  local info
  info="$(xwininfo -id "$board")"
  bx="$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")"
  by="$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")"
  bw="$(awk '/Width:/ {print $2}' <<<"$info")"
  bh="$(awk '/Height:/ {print $2}' <<<"$info")"
}
board_shot() {
  board_geometry
  import -window root -crop "${bw}x${bh}+${bx}+${by}" +repage "$1"
}
# The board has told its size: it is no longer the 320 × 260 it was built at.
board_sized() { board_viewable && board_geometry && ((bw != 320 || bh != 260)); }

SWAYLET_CATALOG_SYNC_PERIOD=1 start_swaylet app1.log

# 1. The board at the top right, without focus.
wait_until 30 "the board window" find_board
wait_until 20 "the board shown" board_viewable
wait_until 10 "the board's own size" board_sized
screen_w="$(xwininfo -root | awk '/Width:/ {print $2}')"
centre=$((bx + bw / 2))
want=$((screen_w * 5 / 6))
((by == 0)) || storage_fail "the board hangs at y ${by}, not from the top"
((centre >= want - 2 && centre <= want + 2)) ||
  storage_fail "the board's centre is at x ${centre}, not at five sixths of ${screen_w}"
((bx + bw <= screen_w)) || storage_fail "the board runs off the screen: ${bx}+${bw} of ${screen_w}"
xprop -id "$board" WM_HINTS | grep -q 'Client accepts input or input focus: False' ||
  storage_fail "the board would take the focus: $(xprop -id "$board" WM_HINTS)"
board_shot "$shots/scoreboard-board.png"
! find_colour "$shots/scoreboard-board.png" "#ffd54f" 3% ||
  storage_fail "the board burst for the first score it saw"

# 2. A new six bursts at the next poll.
scores 7
burst_drawn() { board_shot "$work/burst.png" && find_colour "$work/burst.png" "#ffd54f" 3%; }
wait_until 25 "the SIX! burst on the board" burst_drawn
cp "$work/burst.png" "$shots/scoreboard-board-burst.png"

# 3. A click opens the full card: the window grows.
board_geometry
before_h="$bh"
xdotool mousemove $((bx + bw / 2)) $((by + 90)) click 1
grown() { board_geometry && ((bh > before_h)); }
wait_until 10 "the board growing for the full card" grown
board_shot "$shots/scoreboard-board-full.png"

# 4. A full-screen window hides the board; it comes back once that ends.
"$full_screen" >"$work/full_screen.out" &
stand_in=$!
pids+=("$stand_in")
wait_until 25 "the board hidden behind a full-screen window" board_hidden
kill "$stand_in"
wait "$stand_in" 2>/dev/null || true
wait_until 25 "the board back after the full-screen window" board_viewable

# 5. The catalogue switches the scoreboard off: the board hides.
switch_scoreboard false
wait_until 30 "the board hidden with the scoreboard switched off" board_hidden
find_board || storage_fail "the board window was closed rather than hidden"
echo "the board hung at x ${bx} of ${screen_w}, burst on a six, grew from ${before_h} to ${bh} px" \
  "for the full card, stood aside for a full-screen window and hid when switched off"
