#!/usr/bin/env bash
# What a tap's speech bubble costs, measured on a private desktop with the
# real program and no other window open: the web engine is not loaded when
# the tap comes (as at every tap once the engine was let go). Reports, each
# beside its goal:
#  - the time from the button's release to the bubble's window on the screen;
#  - the CPU of the whole process tree from just before the tap to 6 s after;
#  - the memory of each process of the tree while the bubble shows;
#  - once the bubble has hidden and the engine was let go, the application's
#    memory against its own before the tap.
#
#   scripts/with-test-desktop.sh --no-sound -- bench/bubble_cost.sh [build-dir] [taps]
#
# Each tap after the first waits for the engine to be let go again
# (SWAYLET_WEB_ENGINE_LINGER, set here to 5 s) and for the memory to be
# handed back.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${1:-build}"
taps="${2:-3}"
app="$(realpath "$build_dir/apps/desktop/swaylet")"
[[ -x "$app" ]] || { echo "[swaylet] no $app: build first" >&2; exit 1; }
# shellcheck source=bench/process_tree.sh
source "$here/process_tree.sh"
# shellcheck source=apps/desktop/tests/desktop/main_window.sh
source "$here/../apps/desktop/tests/desktop/main_window.sh"

scratch="$(mktemp -d)"
xdotool mousemove 1270 790
state="$XDG_DATA_HOME/com.quillmarsh.swaylet/state.json"
mkdir -p "$(dirname "$state")"
# A star that keeps its place under the pointer, so that a click on it taps it.
echo '{"charm": "lucky-star", "placement": {"xFraction": 0.5}, "preferences": {"stepAside": false}}' >"$state"
linger=5
SWAYLET_WEB_ENGINE_LINGER=$linger "$app" >"$scratch/app.log" 2>&1 &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
charm_shown() { xdotool search --onlyvisible --name '^Swaylet charm$' >/dev/null 2>&1; }
wait_for 30 charm_shown || { echo "[swaylet] the charm did not show" >&2; exit 1; }

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
tree_rss_kb() {
  local total=0 p rss
  for p in $(tree "$app_pid"); do
    read -r rss _ < <(process_memory_kb "$p")
    total=$((total + rss))
  done
  echo "$total"
}
app_rss_kb() { process_memory_kb "$app_pid" | awk '{ print $1 }'; }
engine_running() { pgrep -P "$app_pid" '^WebKit' >/dev/null; }
engine_gone() { ! engine_running; }
helper_gone() { ! pgrep -x -P "$app_pid" swaylet-worker >/dev/null; }
bubble_shown() { [[ -n "$(window_with_role saying)" ]]; }
bubble_gone() { ! bubble_shown; }
shot="$scratch/desktop.png"
star_found() {
  import -window root -crop 1280x380+0+0 +repage "$shot" && find_colour "$shot" "#F5C542" 12% || return 1
  charm_x=$((found_x + found_w / 2)) charm_y=$((found_y + found_h / 2))
}
per_process() {
  local p name rss pss
  for p in $(tree "$app_pid"); do
    [[ -r /proc/$p/cmdline ]] || continue
    name="$(tr '\0' '\n' <"/proc/$p/cmdline" | head -1)"
    read -r rss pss _ < <(process_memory_kb "$p")
    printf '%s %s MB (PSS %s), ' "${name##*/}" "$(mb "$rss")" "$(mb "$pss")"
  done
}
verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal) ? "meets" : "misses" }'; }

wait_for 60 helper_gone || true
sleep 8  # the nudge of showing dies down
rest_kb=$(app_rss_kb)
echo "at rest: the tree $(mb "$(tree_rss_kb)") MB RSS, the application $(mb "$rest_kb") MB"
hz=$(getconf CLK_TCK)
for ((i = 1; i <= taps; i++)); do
  wait_for $((linger + 60)) engine_gone || { echo "[swaylet] the web engine was not let go" >&2; exit 1; }
  wait_for 60 helper_gone || true
  sleep 6  # the hand-back of the engine's memory, 5 s after it went
  before_kb=$(app_rss_kb)
  wait_for 10 star_found || { echo "[swaylet] the star was not found on the screen" >&2; exit 1; }
  approach_charm
  sleep 1
  ticks0=$(ticks "$app_pid")
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  released=$(date +%s%N)
  xdotool mousemove 1270 790
  shown_ms=""
  for _ in $(seq 500); do
    if bubble_shown; then
      shown_ms=$((($(date +%s%N) - released) / 1000000))
      break
    fi
    sleep 0.01
  done
  [[ -n "$shown_ms" ]] || { echo "[swaylet] tap $i showed no bubble" >&2; exit 1; }
  sleep "$(awk -v ms="$shown_ms" 'BEGIN { s = 6 - ms / 1000; print (s > 0) ? s : 0 }')"
  cpu=$(awk -v t="$(($(ticks "$app_pid") - ticks0))" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')
  tree_kb=$(tree_rss_kb)
  echo "tap $i: bubble on the screen ${shown_ms} ms after the release (goal 200 ms: $(verdict "$shown_ms" 200));" \
    "CPU of the tree from the tap to 6 s after ${cpu} s (goal 0.5 s: $(verdict "$cpu" 0.5));" \
    "the tree while it shows $(mb "$tree_kb") MB RSS (goal 150 MB: $(verdict "$((tree_kb / 1024))" 150))"
  echo "  $(per_process)"
  wait_for 60 bubble_gone || { echo "[swaylet] the bubble did not hide" >&2; exit 1; }
  wait_for $((linger + 60)) engine_gone || { echo "[swaylet] the web engine was not let go" >&2; exit 1; }
  sleep 6
  after_kb=$(app_rss_kb)
  grown=$((after_kb - rest_kb))
  echo "  after the bubble hid and the engine went: the application $(mb "$after_kb") MB," \
    "$(mb "$grown") MB above its rest (goal 4 MB: $(verdict "$((grown / 1024))" 4)); $(mb "$before_kb") MB before this tap"
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
