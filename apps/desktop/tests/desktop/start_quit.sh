#!/usr/bin/env bash
# Start and quit of the real program (run inside scripts/with-test-desktop.sh):
#  1. started with umask 022 and no folder of its own yet, it makes its folder
#     readable by the user alone;
#  2. a setup that fails (a plain file where its "icons" folder goes) ends the
#     process with code 1 and the reason, instead of leaving it running half
#     started, and the next launch is not handed to such a process;
#  3. "Quit Swaylet" while the catalogue trickles in from a slow server ends the
#     process within moments, and a launch right after is a program of its own.
#
#   start_quit.sh <swaylet> <swaylet_menu_probe> <swaylet_test_storage>
set -euo pipefail
app="$1"
probe="$2"
storage="$3"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_workspace start-quit
folder="$XDG_DATA_HOME/com.quillmarsh.swaylet"

fail() {
  echo "$*"
  for log in "$work"/*.log; do
    echo "--- $(basename "$log"):"
    cat "$log"
  done
  exit 1
}
menu() { "$probe" --pid "$1" "${@:2}"; }
# Polls until the command succeeds, for at most $1 seconds.
within() {
  local seconds="$1"
  shift
  for _ in $(seq 1 $((seconds * 20))); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
gone() { ! kill -0 "$1" 2>/dev/null; }
quit() {
  menu "$1" --wait-ms 20000 labels >/dev/null || fail "no status-bar menu for $1"
  menu "$1" click "Quit Swaylet"
}

# 1. The folder is private from the start.
[[ ! -e "$folder" ]] || fail "the test desktop already has $folder"
(umask 022 && exec "$app") 2>"$work/private.log" &
first=$!
pids+=("$first")
within 20 test -f "$folder/state.json" || fail "state.json was not written"
mode="$(stat -c %a "$folder")"
[[ "$mode" == 700 ]] || fail "the application folder has mode $mode"
quit "$first"
within 10 gone "$first" || fail "quit did not end the program"

# 2. A setup that fails ends the program with its reason.
rm -rf "$folder/icons"
: >"$folder/icons"
status=0
timeout 30 "$app" >"$work/failed-start.log" 2>&1 || status=$?
[[ "$status" == 1 ]] || fail "a failed start ended with $status (124: it kept running)"
grep -q '^\[swaylet\] could not start: .*icons' "$work/failed-start.log" ||
  fail "a failed start did not say why"
# Nothing of it is left listening: the next launch fails the same way, on its own.
status=0
timeout 30 "$app" "swaylet://show" >"$work/failed-again.log" 2>&1 || status=$?
[[ "$status" == 1 ]] || fail "the launch after a failed start ended with $status"
rm "$folder/icons"

# 3. Quitting does not wait for a transfer that trickles in.
mkdir -p "$root/quit-charm/1"
printf '{"schemaVersion": 1, "id": "quit-charm", "name": "Quit", "description": "",
"origin": "", "artwork": {"kind": "svg", "path": "art.svg"}, "size": 40}\n' \
  >"$root/quit-charm/1/manifest.json"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"/>\n' \
  >"$root/quit-charm/1/art.svg"
start_storage "$storage" --trickle || fail "the storage server did not start"
"$app" 2>"$work/trickle.log" &
second=$!
pids+=("$second")
# The first sync starts 5 s after launch; its catalogue comes a byte a second.
within 30 grep -q "catalog.json 200" "$work/storage.log" || fail "no catalogue request"
quit "$second"
within 3 gone "$second" || fail "quit waited for the transfer"
# A launch right after quitting starts a program of its own, not one that
# is handed to the quitting one and dropped.
"$app" 2>"$work/relaunch.log" &
third=$!
pids+=("$third")
menu "$third" --wait-ms 20000 labels >/dev/null || fail "the launch after quitting did not run"
quit "$third"
within 10 gone "$third" || fail "the relaunched program did not quit"
echo "private folder, failed start and quick quit all held"
