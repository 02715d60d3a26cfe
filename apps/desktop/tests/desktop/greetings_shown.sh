#!/usr/bin/env bash
# Greetings come at their time (run inside scripts/with-test-desktop.sh): a
# storage server of ours serves a catalogue that switches the greetings on and
# holds a festival three days after the local date; the state file holds one
# greeting time at the current local minute, and the time zone is a fixed
# offset that puts local time near noon, far from midnight.
#  1. at the first greetings tick (30 s after start) the bubble opens with the
#     festival line, and "state.json" holds today as festivalShown and the
#     time, marked today, in shown;
#  2. started again with the festival line switched off and another time, the
#     bubble opens with the hello, and that time is marked.
set -euo pipefail
app="$1"
storage="$2"
out="$3"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_test greetings

# A whole-hour offset that makes the local hour 12 (POSIX counts west as
# positive, so UTC+5 is "LOC-5").
utc_hour=$((10#$(date -u +%H)))
east=$(((12 - utc_hour + 24) % 24))
((east > 12)) && east=$((east - 24))
export TZ="LOC$((-east))"
today="$(date +%F)"
day=$(($(date -u -d "$today" +%s) / 86400))

printf '{"features": {"greetings": true}, "festivals": [{"id": "e2e-fest", "name": "Test Festival", "emoji": "🎉", "date": "%s"}]}\n' \
  "$(date -d '+3 days' +%F)" >"$root/catalog-extra.json"
start_storage "$storage"

# Writes the greetings of the state file: one time, festival line on or off.
set_greetings() {
  python3 - "$state" "$1" "$2" <<'EOF'
import json, os, sys
path, at, festivals = sys.argv[1], sys.argv[2], sys.argv[3] == "on"
state = json.load(open(path)) if os.path.exists(path) else {}
state.setdefault("greetings", {})
state["greetings"]["times"] = [{"at": at, "on": True, "text": ""}]
# Marks of earlier times go with them, so a mark seen later is a new one.
state["greetings"]["shown"] = {}
state["greetings"]["festivals"] = festivals
json.dump(state, open(path, "w"), indent=2)
EOF
}

# The saying bubble's window: shell windows carry their label as their role.
bubble_shown() {
  local id
  for id in $(xwininfo -root -tree | awk '/^ +0x[0-9a-f]+ /{print $1}'); do
    if xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '= "saying"$' &&
      xwininfo -id "$id" | grep -q 'IsViewable'; then
      return 0
    fi
  done
  return 1
}

# The bubble's page has drawn its card: the window has taken the card's size
# in place of the 680 × 240 it opens at.
bubble_drawn() {
  local id info
  for id in $(xwininfo -root -tree | awk '/^ +0x[0-9a-f]+ /{print $1}'); do
    if xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '= "saying"$'; then
      info="$(xwininfo -id "$id")"
      grep -q 'IsViewable' <<<"$info" || continue
      [[ "$(awk '/Width:/ {print $2}' <<<"$info")x$(awk '/Height:/ {print $2}' <<<"$info")" != 680x240 ]] &&
        return 0
    fi
  done
  return 1
}

greetings_hold() {
  python3 - "$state" "$@" <<'EOF'
import json, sys
path, field, expected = sys.argv[1], sys.argv[2], sys.argv[3:]
try:
    g = json.load(open(path))["greetings"]
except (OSError, ValueError, KeyError):
    sys.exit(1)
if field == "festivalShown":
    sys.exit(0 if g.get("festivalShown") == int(expected[0]) else 1)
at, marked = expected
sys.exit(0 if g.get("shown", {}).get(at) == int(marked) else 1)
EOF
}

# 1. The festival line at the first tick; it uses up the time due with it.
first_time="$(date +%H:%M)"
set_greetings "$first_time" on
start_swaylet app1.log
wait_for 60 greetings_hold festivalShown "$day" || fail "the festival line was not marked shown today"
greetings_hold shown "$first_time" "$day" || fail "the time due with the festival line was not used up"
wait_for 10 bubble_shown || fail "no bubble opened for the festival line"
wait_for 20 bubble_drawn || fail "the festival line's bubble was not drawn"
import -window root "$out/greetings-festival.png"
stop_swaylet

# 2. The hello for another time, with the festival line off.
# Another time than the first, which is marked today already and would not
# greet again: a minute ago, or now when that is the first time.
second_time="$(date -d '1 minute ago' +%H:%M)"
[[ "$second_time" != "$first_time" ]] || second_time="$(date +%H:%M)"
set_greetings "$second_time" off
start_swaylet app2.log
wait_for 60 greetings_hold shown "$second_time" "$day" || fail "the new time did not greet"
wait_for 10 bubble_shown || fail "no bubble opened for the hello"
wait_for 20 bubble_drawn || fail "the hello's bubble was not drawn"
import -window root "$out/greetings-hello.png"
greetings_hold festivalShown "$day" || fail "festivalShown changed"
kill -0 "$pid" || fail "swaylet ended"
echo "greetings shown: the festival line at $first_time and the hello at $second_time (local time $TZ)"
