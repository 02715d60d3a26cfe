#!/usr/bin/env bash
# The desk buddy walking in on the real program under a window manager (run
# inside scripts/with-test-desktop.sh --wm …): our storage server's catalogue
# switches the buddy on, and with the buddy on in state.json, "Call buddy now"
# clicked in the status-bar menu brings the walker window in from the left
# along the bottom of the 1280 × 800 screen (its x sampled while it slides)
# to stand in the middle; it walks out after its reading time, and "Pause for
# 1 hour" turns the submenu into "Desk buddy (paused)".
#
#   buddy_visits.sh <swaylet> <swaylet_test_storage> <swaylet_menu_probe> <screenshot folder>
set -euo pipefail
app="$1"
storage="$2"
probe="$3"
out="$4"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_workspace buddy-e2e

mkdir -p "$root" "$(dirname "$state")" "$out"
printf '{"features": {"buddy": true}}\n' >"$root/catalog-extra.json"
cat >"$state" <<'JSON'
{"charm": "lucky-star",
 "buddy": {"on": true, "water": {"on": false, "every": 60}, "own": []}}
JSON
start_storage "$storage" || { echo "the storage server did not start"; exit 1; }

"$app" 2>"$work/app.log" &
pid=$!
pids+=("$pid")
menu() { "$probe" --pid "$pid" "$@"; }
fail() {
  import -window root "$out/buddy-failed.png" 2>/dev/null || true
  storage_fail "$*"
}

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

menu click "Pause for 1 hour" || fail "no \"Pause for 1 hour\" in the menu"
for _ in $(seq 1 100); do
  labels="$(menu --wait-ms 1000 labels || true)"
  [[ "$labels" == *"Desk buddy (paused)[Add a reminder…,-,Call buddy now,Resume reminders,"* ]] && break
  sleep 0.05
done
[[ "$labels" == *"Desk buddy (paused)["* ]] || fail "the submenu was not paused: $labels"
echo "the buddy walked in (x ${xs[*]}), stood at 470,360, walked out, and the submenu shows the pause"
