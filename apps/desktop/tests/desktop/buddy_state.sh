#!/usr/bin/env bash
# The desk buddy's part of state.json as the real program reads and writes it
# (run inside scripts/with-test-desktop.sh):
# - a "buddy" object with its keys out of order, "last" entries for own2 and
#   own10, "welcomed": true and a key no record knows is written back at the
#   first save in the file's order, with its omissions;
# - a reminder without "text" makes the whole file unreadable: it is kept as
#   state.json.bad, one line says so, and the default "buddy" object is written.
set -euo pipefail
app="$1"
state_dir="$XDG_DATA_HOME/com.quillmarsh.swaylet"
state="$state_dir/state.json"
mkdir -p "$state_dir"

wait_for() {
  local seconds="$1"
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
# The program writes every key of the state; the hand-made files below do not
# hold "preferences".
saved() { grep -q '"preferences"' "$state"; }
# The "buddy" object of the state file in compact form, keys as written.
buddy_object() {
  python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1]))["buddy"], separators=(",", ":"), ensure_ascii=False))' "$state"
}

pid=""
stop() {
  if [[ -n "$pid" ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
}
trap stop EXIT

cat >"$state" <<'EOF'
{"charm": "lucky-star",
 "buddy": {"log": {"streak": 2, "day": 19723, "streakDay": 19723, "mood": "fine"},
           "welcomed": true, "pausedUntil": 0, "snoozed": {},
           "last": {"own2": 28401200, "own10": 28401210, "water": 28401100},
           "weekdaysOnly": false, "end": "17:30", "start": "08:30",
           "own": [{"text": "Stand up", "at": "10:00", "kind": "task", "days": "daily",
                    "early": 0, "weekdays": [], "until": ""}],
           "eyes": {"every": 20, "on": true}, "stretch": {"every": 45, "on": false},
           "water": {"every": 60, "on": true}, "size": "small", "name": "Sam",
           "charm": null, "on": true, "favouriteColour": "green"}}
EOF
"$app" 2>"$state_dir/stderr-1.txt" &
pid=$!
wait_for 20 saved || { echo "state.json was not saved: $(cat "$state")"; exit 1; }
expected='{"on":true,"charm":null,"name":"Sam","size":"small","water":{"on":true,"every":60},"stretch":{"on":false,"every":45},"eyes":{"on":true,"every":20},"own":[{"on":true,"at":"10:00","text":"Stand up","days":"daily"}],"start":"08:30","end":"17:30","weekdaysOnly":false,"last":{"own10":28401210,"own2":28401200,"water":28401100},"snoozed":{},"pausedUntil":0,"welcomed":true,"log":{"day":19723,"water":0,"done":0,"streak":2,"streakDay":19723}}'
actual="$(buddy_object)"
[[ "$actual" == "$expected" ]] || {
  echo "the buddy object was written as"
  echo "  $actual"
  echo "expected"
  echo "  $expected"
  exit 1
}
[[ ! -e "$state.bad" ]] || { echo "a readable file was kept as state.json.bad"; exit 1; }
stop

cat >"$state" <<'EOF'
{"charm": "lucky-star", "buddy": {"on": true, "own": [{"at": "10:00", "days": "daily"}]}}
EOF
cp "$state" "$state_dir/unreadable.json"
"$app" 2>"$state_dir/stderr-2.txt" &
pid=$!
wait_for 20 saved || { echo "state.json was not saved: $(cat "$state")"; exit 1; }
cmp -s "$state.bad" "$state_dir/unreadable.json" || { echo "state.json.bad does not hold the unreadable file"; exit 1; }
lines="$(grep -c 'state.json.bad' "$state_dir/stderr-2.txt" || true)"
[[ "$lines" == 1 ]] || { echo "expected one line about state.json.bad, got: $(cat "$state_dir/stderr-2.txt")"; exit 1; }
defaults='{"on":false,"charm":null,"name":"","size":"medium","water":{"on":true,"every":60},"stretch":{"on":false,"every":45},"eyes":{"on":false,"every":20},"own":[],"start":"09:00","end":"18:00","weekdaysOnly":true,"last":{},"snoozed":{},"pausedUntil":0,"welcomed":false,"log":{"day":0,"water":0,"done":0,"streak":0,"streakDay":0}}'
actual="$(buddy_object)"
[[ "$actual" == "$defaults" ]] || { echo "the default buddy object was not written: $actual"; exit 1; }
grep -m1 'state.json.bad' "$state_dir/stderr-2.txt"
echo "the buddy object was written back in order; an unreadable one was kept and replaced by the defaults"
