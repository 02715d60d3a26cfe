#!/usr/bin/env bash
# The status-bar menu of the real program, read and clicked over D-Bus as a
# tray host does (run inside scripts/with-test-desktop.sh): a fresh state shows
# the expected list, "Hide charm" hides the charm, "Open Swaylet…" opens the
# main window fitted to the screen, and "Quit Swaylet" ends the program with 0.
#
#   status_menu.sh <swaylet> <swaylet_menu_probe>
set -euo pipefail
app="$1"
probe="$2"

"$app" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
menu() { "$probe" --pid "$pid" "$@"; }
fail() { echo "$*"; exit 1; }

# Polls the menu until it starts with $1; prints the last reading.
wait_for_menu() {
  local wanted="$1" got=""
  for _ in $(seq 1 100); do
    got="$(menu --wait-ms 1000 labels || true)"
    [[ "$got" == "$wanted"* ]] && { echo "$got"; return 0; }
    sleep 0.05
  done
  echo "$got"
  return 1
}

fresh="[Hide charm,Perform ritual,Favourite charms[No favourites yet(off),-,Choose favourites…],"
fresh+="Display[Display 1 — screen (primary)(on)],"
fresh+="Open Swaylet…,-,Quit Swaylet]"
got="$(menu --wait-ms 20000 labels)" || fail "no status-bar menu on the session bus"
[[ "$got" == "$fresh" ]] || fail "fresh menu: $got"

menu click "Hide charm"
got="$(wait_for_menu "[Show charm,")" || fail "the charm was not hidden: $got"
menu click "Show charm"
wait_for_menu "[Hide charm," >/dev/null || fail "the charm did not come back"

# 1280 x 800 with no panels: 1180 wide, 800 - 76 high, centred with its title bar.
menu click "Open Swaylet…"
window=""
for _ in $(seq 1 300); do
  window="$(xdotool search --onlyvisible --name '^Swaylet$' 2>/dev/null | head -n 1 || true)"
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || fail "no window titled Swaylet"
eval "$(xdotool getwindowgeometry --shell "$window")"
[[ "${WIDTH}x${HEIGHT}+${X}+${Y}" == "1180x724+50+24" ]] ||
  fail "main window at ${WIDTH}x${HEIGHT}+${X}+${Y}, wanted 1180x724+50+24"

menu click "Quit Swaylet"
status=0
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
wait "$pid" || status=$?
trap - EXIT
[[ "$status" == 0 ]] || fail "quit ended with code $status"
echo "status-bar menu read, hide, open and quit all worked"
