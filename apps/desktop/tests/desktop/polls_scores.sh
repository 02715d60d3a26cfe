#!/usr/bin/env bash
# Swaylet polls the live score file from a storage server of ours on 127.0.0.1
# (run inside scripts/with-test-desktop.sh):
#  1. with the catalogue switching the scoreboard on and a match hung in
#     state.json, the score file is asked for through the relay about every
#     10 seconds; once the file is gone both servers answer 404 and swaylet
#     runs on;
#  2. started again with no match hung, it asks for no score file in 25 s.
set -euo pipefail
app="$1"
storage="$2"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_test scores

scores_path="/storage/v1/object/public/swaylet-packs/scores.json"

# Score file requests of one kind in the storage log: through the relay
# ("relay") or straight to the storage ("direct"), answered with $2.
asked() {
  local prefix=""
  [[ "$1" == relay ]] && prefix="/swaylet-api"
  grep -cE "^GET ${prefix}${scores_path}\?t=[0-9]+ $2\$" "$work/storage.log" || true
}
asked_more_than() { (($(asked "$1" "$2") > $3)); }

printf '{"features": {"scoreboard": true}}\n' >"$root/catalog-extra.json"
printf '{"updatedAt": 1700000000, "matches": [{"id": "ind-aus-1", "status": "live",
  "teams": [{"short": "IND"}, {"short": "AUS"}], "note": "India need 12 from 8"}]}\n' \
  >"$root/scores.json"
printf '{"scoreboard": {"matchId": "ind-aus-1", "design": "classic", "place": "right"}}\n' \
  >"$state"
start_storage "$storage"

# 1. A hung match: a request about every 10 s, through the relay.
start_swaylet app1.log
wait_until 30 "a first score request through the relay" asked_more_than relay 200 0
first_at=$(($(date +%s%N) / 1000000))
wait_until 20 "a second score request through the relay" asked_more_than relay 200 1
gap_ms=$(($(date +%s%N) / 1000000 - first_at))
((gap_ms > 8000 && gap_ms < 13000)) || storage_fail "score requests ${gap_ms} ms apart, not about 10 s"
(($(asked direct 200) == 0)) || storage_fail "the storage was asked directly though the relay answered"

rm "$root/scores.json"
wait_until 20 "the relay's 404" asked_more_than relay 404 0
wait_until 5 "the storage's 404 after it" asked_more_than direct 404 0
sleep 1
kill -0 "$pid" 2>/dev/null || storage_fail "swaylet ended after the score file went"
stop_swaylet

# 2. No match hung: the switch is still on, and nothing is asked.
sed -i 's/"matchId": "ind-aus-1"/"matchId": null/' "$state"
grep -q '"matchId": null' "$state" || storage_fail "could not unhang the match: $(cat "$state")"
lines_before=$(wc -l <"$work/storage.log")
before=$(grep -c "scores.json" "$work/storage.log" || true)
start_swaylet app2.log
sleep 25
kill -0 "$pid" 2>/dev/null || storage_fail "swaylet ended"
grep -q "catalog.json" <(tail -n +"$((lines_before + 1))" "$work/storage.log") ||
  storage_fail "the second start did not sync its catalogue"
(($(grep -c "scores.json" "$work/storage.log" || true) == before)) ||
  storage_fail "the score file was asked for with no match hung"
echo "swaylet polled the score file every ${gap_ms} ms for a hung match, ran on through 404s, and asked nothing with no match hung"
