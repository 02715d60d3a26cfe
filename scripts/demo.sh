#!/usr/bin/env bash
# Starts Swaylet from a built tree against the project's own catalogue server
# (swaylet_test_storage) on 127.0.0.1, serving the sample catalogue of
# apps/desktop/demo/catalogue signed with the test key, so that every page of
# the main window is offered: the greetings with a festival a few days ahead,
# the desk buddy with the habits and a buddy character, the create page's
# prompt styles with their sample pictures, the fun corner, and the
# scoreboard with a live match.
#   demo.sh [build folder]
# Swaylet keeps the demo's state, charms and desktop entries in
# <build folder>/demo/, not among your own, and the server ends with it.
set -euo pipefail
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-build}"
app="$build_dir/apps/desktop/swaylet"
storage="$build_dir/apps/desktop/swaylet_test_storage"
demo="$(mkdir -p "$build_dir/demo" && cd "$build_dir/demo" && pwd)"

if [[ -z "${DISPLAY:-}" ]]; then
  echo "[swaylet] no display: Swaylet needs an X11 desktop (or XWayland); set DISPLAY and try again" >&2
  exit 1
fi

# The served folder: the sample charms and pictures, then what depends on the
# day (the festival's date, the match's times) and the pictures' fingerprints.
served="$demo/catalogue"
rm -rf "$served"
cp -r "$repo_root/apps/desktop/demo/catalogue" "$served"
picture() {
  local file="$served/uploads/$1"
  printf '{"path": "uploads/%s", "sha256": "%s", "size": %s}' "$1" \
    "$(sha256sum "$file" | cut -d' ' -f1)" "$(stat -c %s "$file")"
}
cat >"$served/catalog-extra.json" <<JSON
{"features": {"greetings": true, "buddy": true, "fun": true, "scoreboard": true},
 "categories": [{"id": "sky", "name": "Sky", "sortOrder": 1},
                {"id": "garden", "name": "Garden", "sortOrder": 2},
                {"id": "friends", "name": "Friends", "sortOrder": 3}],
 "packs": [{"id": "demo-garden", "kind": "pack", "name": "Garden Pack", "status": "on_sale",
            "free": true, "description": "A tulip, a clover and a cloud for a sunny desk.",
            "charms": ["demo-tulip", "demo-clover", "demo-cloud"]}],
 "festivals": [{"id": "demo-lanterns", "name": "Lantern Festival", "emoji": "🏮",
                "date": "$(date -d '+4 days' +%F)",
                "greeting": "Lanterns up! The festival is almost here.",
                "wish": "A bright Lantern Festival to you!"}],
 "buddyReminders": [
   {"id": "water", "emoji": "💧", "name": "Water", "question": "Time for a glass of water?",
    "reply": "Well done, keep it up!", "every": 60},
   {"id": "break", "emoji": "🧘", "name": "Stretch", "question": "Stand up and stretch?",
    "reply": "That feels better.", "every": 45},
   {"id": "eyes", "emoji": "👀", "name": "Eye rest", "question": "Look far away for 20 seconds?",
    "reply": "Your eyes thank you.", "every": 20}],
 "charmPrompts": [
   {"id": "demo-sticker", "title": "Round sticker", "category": "demo-styles", "effect": "hop",
    "sound": "chime.wav", "before": $(picture portrait.png), "after": $(picture sticker.png),
    "prompt": "Draw the person in this photo as a round sticker with a thick white border, bold outlines and bright flat colours, on a plain green background."},
   {"id": "demo-watercolour", "title": "Soft watercolour", "category": "demo-styles", "effect": "spin",
    "sound": "chime.wav", "before": $(picture portrait.png), "after": $(picture watercolour.png),
    "prompt": "Paint the person in this photo in soft watercolour, pale washes and gentle edges, on a plain green background."}],
 "promptCategories": [{"id": "demo-styles", "name": "Playful styles"}]}
JSON
now=$(date +%s)
cat >"$served/scores.json" <<JSON
{"updatedAt": $now, "matches": [
  {"id": "demo-live", "title": "Demo Cup, final", "format": "t20", "status": "live",
   "teams": [{"short": "IND", "name": "India", "colour": "#1e63c7"},
             {"short": "AUS", "name": "Australia", "colour": "#d4a017"}],
   "innings": [{"team": 0, "runs": 189, "wickets": 6, "overs": "20.0"},
               {"team": 1, "runs": 150, "wickets": 3, "overs": "16.4"}],
   "note": "Australia need 40 from 20 balls", "thisOver": ["1", "4", "0", "6"],
   "batters": [{"name": "Head", "runs": 71, "balls": 40, "fours": 7, "sixes": 3, "onStrike": true},
               {"name": "Marsh", "runs": 28, "balls": 22, "fours": 2, "sixes": 1}],
   "bowler": {"name": "Bumrah", "figures": "3.4-0-21-2"}},
  {"id": "demo-next", "title": "Demo Cup, third place", "format": "t20", "status": "upcoming",
   "startsAt": $(((now / 3600 + 26) * 3600)),
   "teams": [{"short": "ENG", "name": "England"}, {"short": "NZ", "name": "New Zealand"}]}]}
JSON

"$storage" "$served" >"$demo/storage.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [[ -s "$demo/storage.log" ]] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
origin="$(head -n 1 "$demo/storage.log")"
if [[ "$origin" != http://127.0.0.1:* ]]; then
  echo "[swaylet] the demo's catalogue server did not start" >&2
  exit 1
fi
echo "[swaylet] demo: the sample catalogue at $origin (its requests in $demo/storage.log)" >&2

export SWAYLET_BACKEND_ORIGIN="$origin"
export SWAYLET_RELAY_BASE="$origin/swaylet-api"
SWAYLET_CATALOG_PUBLIC_KEY="$("$storage" --public-key)"
export SWAYLET_CATALOG_PUBLIC_KEY
# Its state, charms, link handler and login entry stay in the demo's folder.
export XDG_DATA_HOME="$demo/data" XDG_CONFIG_HOME="$demo/config"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
started=$SECONDS
status=0
"$app" "${@:2}" || status=$?
# A second Swaylet in a desktop session only hands its arguments to the first,
# which keeps its own catalogue.
if ((status == 0 && SECONDS - started < 10)); then
  echo "[swaylet] demo: a Swaylet was running already and took over; quit it and start the demo again" >&2
fi
exit "$status"
