#!/usr/bin/env bash
# The first visit of the create page with an empty picture cache (run inside
# scripts/with-test-desktop.sh): a storage server of ours serves a catalogue
# of 24 styles, and the page asks for the sample pictures of the styles it
# shows at once. The threads those downloads took end again: within a minute
# the program has no more threads than before the visit, and every helper
# process that served them has ended and been reaped (none stays defunct).
#
#   create_page_threads.sh <swaylet> <swaylet_test_storage> <screenshots>
set -euo pipefail
app="$1"
storage="$2"
out="$3"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/main_window.sh"
# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_workspace create-threads

mkdir -p "$root/uploads"
picture_entry() {
  local file="$root/uploads/$1"
  printf '{"path": "uploads/%s", "sha256": "%s", "size": %s}' "$1" \
    "$(sha256sum "$file" | cut -d' ' -f1)" "$(stat -c %s "$file")"
}
styles=""
for i in $(seq -w 1 24); do
  convert -size 96x96 "xc:#10${i}40" "PNG24:$root/uploads/s$i-before.png"
  convert -size 96x96 "xc:#20${i}50" "PNG24:$root/uploads/s$i-after.png"
  [[ -z "$styles" ]] || styles+=","
  styles+="{\"id\": \"style-$i\", \"title\": \"Style $i\",
    \"prompt\": \"Draw the person in style number $i.\",
    \"before\": $(picture_entry "s$i-before.png"), \"after\": $(picture_entry "s$i-after.png"),
    \"effect\": \"hop\", \"sound\": \"chime.wav\", \"category\": \"shelf\"}"
done
printf '{"charmPrompts": [%s], "promptCategories": [{"id": "shelf", "name": "Shelf"}]}\n' \
  "$styles" >"$root/catalog-extra.json"

start_storage "$storage" || storage_fail "the storage server did not start"
"$app" 2>"$work/app.log" &
pids+=($!)
app_pid=$!
catalogue_read() { grep -q "catalog.json 200" "$work/storage.log" && [[ -f "$state" ]]; }
wait_until 60 "the catalogue read" catalogue_read

threads() { find "/proc/$app_pid/task" -mindepth 1 -maxdepth 1 | wc -l; }
defunct() { pgrep -P "$app_pid" -r Z | wc -l; }
helpers() { pgrep -P "$app_pid" -x swaylet-worker | wc -l; }

open_main_window "$app" || storage_fail "the main window was not shown"
wait_until 60 "the main window's page drawn" settings_drawn "$out/create-threads.png"
# What the open window and the start left settles first.
settled_at=""
settled() {
  local now
  now="$(threads)"
  [[ "$now" == "$settled_at" ]] && return 0
  settled_at="$now"
  sleep 2
  return 1
}
wait_until 60 "the thread count settled" settled
base="$(threads)"

xdotool windowfocus --sync "$window" 2>/dev/null || true
# Gallery, packs, then "Create with AI".
xdotool key Tab Tab Tab Return
asked() { (($(grep -c 'GET /swaylet-api/.*/uploads/s.*-after.png 200' "$work/storage.log") >= 8)); }
wait_until 60 "the samples asked" asked
echo "$(grep -c '/uploads/' "$work/storage.log") samples asked; $(threads) threads ($base before)"

back=""
for second in $(seq 60); do
  (($(defunct) == 0)) || storage_fail "a defunct helper at $second s: $(ps -o pid=,stat=,comm= --ppid "$app_pid")"
  if (($(threads) <= base)) && (($(helpers) == 0)); then
    back="$second"
    break
  fi
  sleep 1
done
[[ -n "$back" ]] ||
  storage_fail "a minute on: $(threads) threads ($base before the visit), $(helpers) helpers"
echo "back to $(threads) threads ($base before the visit) and no helper $back s after the samples"
