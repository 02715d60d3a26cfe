#!/usr/bin/env bash
# Swaylet's memory with its main window open, measured on a private desktop:
# the real program started, its main window opened as the desktop's launcher
# does (a second launch with no arguments), the page drawn, then the figures
# read once the tree's memory has settled. For each process of the tree (the
# application, the web engine's web and network processes, any other): RSS
# and PSS, RSS split into anonymous, file-backed and shared memory; then the
# total and the machine's load. The same for the tree at rest before the
# window opens.
#
#   scripts/with-test-desktop.sh --no-sound -- bench/main_window_memory.sh [build-dir] [max-settle-seconds]
#
# Then a tap on the charm opens its speech bubble, a second web view beside
# the main window, and the tree is reported again. Last, the main window is
# closed as a user closes it (asked as a window manager asks), and once the
# bubble has hidden and the web engine has let go (its processes ended, a few
# seconds later with SWAYLET_WEB_ENGINE_LINGER, which the script sets), the
# application is reported again with its CPU, its main thread's wake-ups and
# all its threads' context switches a second.
#
# With SWAYLET_BENCH_TOP=N, each process's N largest mappings by RSS follow
# (files by name, anonymous memory as one line).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${1:-build}"
max_settle="${2:-60}"
app="$(realpath "$build_dir/apps/desktop/swaylet")"
[[ -x "$app" ]] || { echo "[swaylet] no $app: build first" >&2; exit 1; }
# shellcheck source=bench/process_tree.sh
source "$here/process_tree.sh"
# The tests' way of opening the main window and telling that its page is drawn.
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

total_rss_kb() {
  local total=0 p rss
  for p in $(tree "$app_pid"); do
    read -r rss _ < <(process_memory_kb "$p")
    total=$((total + rss))
  done
  echo "$total"
}

# Read every second until the tree's RSS moved by less than 2 MB over the last
# five readings (or the time is up): the page's scripts, the engine's
# collectors and its memory-pressure checks have had their say.
settle() {
  local readings=() started=$SECONDS
  while ((SECONDS - started < max_settle)); do
    readings+=("$(total_rss_kb)")
    local n=${#readings[@]}
    if ((n >= 5)); then
      local low=${readings[n - 1]} high=${readings[n - 1]} r
      for r in "${readings[@]:n-5}"; do
        ((r < low)) && low=$r
        ((r > high)) && high=$r
      done
      ((high - low < 2048)) && break
    fi
    sleep 1
  done
  echo $((SECONDS - started))
}

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
report() {
  local title=$1 p name rss pss anon file shmem
  local t_rss=0 t_pss=0 t_anon=0 t_file=0 t_shmem=0 count=0
  echo "$title"
  printf '  %-8s %-22s %9s %9s %9s %9s %9s\n' pid process "RSS MB" "PSS MB" anon file shmem
  for p in $(tree "$app_pid"); do
    [[ -r /proc/$p/cmdline ]] || continue
    name="$(tr '\0' '\n' <"/proc/$p/cmdline" | head -1)"
    name="${name##*/}"
    read -r rss pss anon file shmem < <(process_memory_kb "$p")
    printf '  %-8s %-22s %9s %9s %9s %9s %9s\n' "$p" "${name:-?}" "$(mb "$rss")" "$(mb "$pss")" \
      "$(mb "$anon")" "$(mb "$file")" "$(mb "$shmem")"
    if ((${SWAYLET_BENCH_TOP:-0} > 0)); then largest_mappings "$p" "$SWAYLET_BENCH_TOP" || true; fi
    t_rss=$((t_rss + rss)) t_pss=$((t_pss + pss)) t_anon=$((t_anon + anon))
    t_file=$((t_file + file)) t_shmem=$((t_shmem + shmem)) count=$((count + 1))
  done
  printf '  %-8s %-22s %9s %9s %9s %9s %9s\n' "" "total ($count processes)" "$(mb "$t_rss")" \
    "$(mb "$t_pss")" "$(mb "$t_anon")" "$(mb "$t_file")" "$(mb "$t_shmem")"
  reported_rss=$t_rss
}
app_rss_kb() { process_memory_kb "$app_pid" | awk '{ print $1 }'; }
verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v <= goal) ? "meets" : "misses" }'; }

# A process's largest mappings by RSS, in MB, with their PSS.
largest_mappings() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anonymous]"; sub(/.*\//, "", name) }
    /^Rss:/ { rss[name] += $2 } /^Pss:/ { pss[name] += $2 }
    END { for (n in rss) printf "%d %d %s\n", rss[n], pss[n], n }' "/proc/$1/smaps" 2>/dev/null |
    sort -rn | awk -v n="$2" 'NR <= n { printf "  %8s %-22s %9.1f %9.1f\n", "", "  " $3, $1 / 1024, $2 / 1024 }'
}

load() { awk '{ printf "load %s %s %s on %d cores", $1, $2, $3, n }' n="$(nproc)" /proc/loadavg; }

waited=$(settle)
report "at rest, no window (settled after ${waited} s, $(load))"
rest_app_kb=$(app_rss_kb)
opened=$SECONDS
open_main_window "$app" || { echo "[swaylet] the main window did not open" >&2; exit 1; }
wait_for 30 settings_drawn "$scratch/shot.png" ||
  { echo "[swaylet] the main window's page was not drawn" >&2; exit 1; }
drawn=$((SECONDS - opened))
waited=$(settle)
report "main window open (page drawn within ${drawn} s, settled ${waited} s later, $(load))"
echo "  the tree $(mb "$reported_rss") MB RSS (goal at most 250 MB: $(verdict "$((reported_rss / 1024))" 250))"

# The web engine's processes (the application also starts its own helper).
engine_processes() { pgrep -P "$app_pid" '^WebKit' >/dev/null; }
engine_gone() { ! engine_processes; }
main_window_gone() { [[ -z "$(window_with_role main)" ]]; }

# The star's centre, by its gold on a screenshot of the screen's top, above
# the main window.
shot="$scratch/desktop.png"
star_found() {
  import -window root -crop 1280x380+0+0 +repage "$shot" && find_colour "$shot" "#F5C542" 12% || return 1
  charm_x=$((found_x + found_w / 2)) charm_y=$((found_y + found_h / 2))
}
bubble_shown() { [[ -n "$(window_with_role saying)" ]]; }
# The main window out of the star's way, below it.
xdotool windowmove --sync "$window" 0 400
wait_for 10 star_found || { echo "[swaylet] the star was not found on the screen" >&2; exit 1; }
tap_charm
xdotool mousemove 1270 790
wait_for 30 bubble_shown || { echo "[swaylet] the tap showed no bubble" >&2; exit 1; }
waited=$(settle)
report "main window and the speech bubble open (settled ${waited} s after the bubble showed, $(load))"

closed=$SECONDS
ask_to_close "$window"
wait_for 10 main_window_gone || { echo "[swaylet] the main window did not close" >&2; exit 1; }
bubble_gone() { ! bubble_shown; }
wait_for 30 bubble_gone || { echo "[swaylet] the speech bubble did not hide" >&2; exit 1; }
wait_for $((linger + 30)) engine_gone || { echo "[swaylet] the web engine was not let go" >&2; exit 1; }
let_go=$((SECONDS - closed))
# The application hands back the engine's memory 5 s after letting it go
# (and again 25 s later).
sleep 6
waited=$(settle)
# CPU and wake-ups as idle_side_by_side.sh measures them, over six spells of
# 5 s: the charm's gusts (seconds of swinging every 20 to 90 s asleep) wake
# it many times a second, so the median spell is the resting figure and the
# busiest one a gust's.
hz=$(getconf CLK_TCK)
# Each thread's context switches, "thread count" a line: a thread that ends
# during a spell counts for nothing rather than taking its past off the sum.
thread_switches() {
  local s
  for s in /proc/$1/task/*/status; do
    awk -v t="${s%/status}" '/_ctxt_switches/ { n += $2 } END { print t, n + 0 }' "$s" 2>/dev/null || true
  done | sort
}
spells=()
for _ in 1 2 3 4 5 6; do
  ticks0=$(process_ticks "$app_pid") wakeups0=$(wakeups "$app_pid") switches0=$(thread_switches "$app_pid")
  sleep 5
  switched=$(join <(echo "$switches0") <(thread_switches "$app_pid") | awk '{ n += $3 - $2 } END { print n + 0 }')
  spells+=("$(awk -v t="$(($(process_ticks "$app_pid") - ticks0))" -v w="$(($(wakeups "$app_pid") - wakeups0))" \
    -v c="$switched" -v hz="$hz" 'BEGIN { printf "%.1f %.2f %.1f\n", w / 5, 100 * t / hz / 5, c / 5 }')")
done
read -r woken cpu switched < <(printf '%s\n' "${spells[@]}" | sort -n | sed -n 3p)
read -r woken_most cpu_most switched_most < <(printf '%s\n' "${spells[@]}" | sort -n | tail -1)
threads=$(ls "/proc/$app_pid/task" | wc -l)
report "main window closed, the bubble hidden and the web engine let go (processes ended ${let_go} s after the close, settled ${waited} s later, $(load))"
echo "  application, median of six 5 s spells: CPU ${cpu} % of a core, main-thread wake-ups ${woken}/s, context switches of its ${threads} threads ${switched}/s"
echo "  the busiest spell: CPU ${cpu_most} %, main-thread wake-ups ${woken_most}/s, context switches ${switched_most}/s"
grown=$(($(app_rss_kb) - rest_app_kb))
echo "  the application $(mb "$grown") MB above its rest of $(mb "$rest_app_kb") MB (goal at most 4 MB: $(verdict "$((grown / 1024))" 4))"
