#!/usr/bin/env bash
# Swaylet at rest beside oneko (an X11 desktop pet), and beside workrave and
# Safe Eyes (break reminders) where Debian's packages of them are installed,
# measured in one run on a private desktop: the charm asleep with the breeze
# on, the pointer still and away, no web view open. For each: CPU (% of one
# core), resident memory of its process tree, context switches and
# main-thread wake-ups a second over the same window, then system calls a
# second under strace. Swaylet's CPU and main-thread wake-ups are set beside
# their goals (at most oneko's CPU, at most 2 wake-ups a second): over
# five minutes (seconds 300) the breeze's gusts, every 20 to 90 s after the
# charm falls asleep, are part of the figure. Also the time from start to the
# charm's window on the screen.
#
# The measured start is a later one: Swaylet is started and quit once before,
# so its charm's picture is kept as after every first start (--first-start
# measures a first start instead). --breakdown adds Swaylet's resident memory
# by mapping (bench/rss_by_mapping.py). --server points Swaylet at the test
# storage server of the build (an empty catalogue on 127.0.0.1) and measures
# after its first sync. Swaylet is measured at rest: once its helper process
# (swaylet-worker, which draws and transfers) has ended.
#
#   scripts/with-test-desktop.sh --no-sound -- bench/idle_side_by_side.sh \
#     [--first-start] [--breakdown] [--server] [build-dir] [seconds]
#
# SWAYLET_BENCH_PEERS=oneko leaves workrave and Safe Eyes out.
set -euo pipefail
first_start=""
breakdown=""
server=""
while [[ "${1:-}" == --* ]]; do
  case "$1" in
    --first-start) first_start=1 ;;
    --breakdown) breakdown=1 ;;
    --server) server=1 ;;
    *) echo "[swaylet] unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
build_dir="${1:-build}"
seconds="${2:-30}"
app="$build_dir/apps/desktop/swaylet"
oneko_bin="$(command -v oneko || echo /usr/games/oneko)"
[[ -x "$app" ]] || { echo "[swaylet] no $app: build first" >&2; exit 1; }
[[ -x "$oneko_bin" ]] || { echo "[swaylet] oneko is not installed (scripts/install-deps.sh)" >&2; exit 1; }

storage="$build_dir/apps/desktop/swaylet_test_storage"
work="$(mktemp -d "${TMPDIR:-/tmp}/swaylet-idle.XXXXXX")"
storage_pid=""
if [[ -n "$server" ]]; then
  [[ -x "$storage" ]] || { echo "[swaylet] no $storage: build first" >&2; exit 1; }
  mkdir -p "$work/storage"
  "$storage" "$work/storage" >"$work/storage.log" &
  storage_pid=$!
  for _ in $(seq 100); do
    [[ -s "$work/storage.log" ]] && break
    sleep 0.1
  done
  origin="$(head -n 1 "$work/storage.log")"
  export SWAYLET_BACKEND_ORIGIN="$origin" SWAYLET_RELAY_BASE="$origin/swaylet-api"
  SWAYLET_CATALOG_PUBLIC_KEY="$("$storage" --public-key)"
  export SWAYLET_CATALOG_PUBLIC_KEY
fi

xdotool mousemove 1270 790
wait_for_charm() {
  for _ in $(seq 500); do
    xdotool search --onlyvisible --name '^Swaylet charm$' >/dev/null 2>&1 && return 0
    sleep 0.01
  done
  return 1
}
if [[ -z "$first_start" ]]; then
  "$app" >/tmp/swaylet-idle-app.log 2>&1 &
  warm_pid=$!
  wait_for_charm || true
  sleep 1
  kill "$warm_pid"
  wait "$warm_pid" 2>/dev/null || true
fi
started=$(date +%s.%N)
"$app" >/tmp/swaylet-idle-app.log 2>&1 &
app_pid=$!
"$oneko_bin" >/dev/null 2>&1 &
oneko_pid=$!
# The break reminders, where installed, each in a home of its own.
declare -A peer_pid=([oneko]=$oneko_pid)
peers=(oneko)
start_peer() {
  local key=$1
  shift
  command -v "$1" >/dev/null || return 0
  [[ "${SWAYLET_BENCH_PEERS:-all}" == all || "${SWAYLET_BENCH_PEERS}" == *"$key"* ]] || return 0
  mkdir -p "$work/home-$key"
  HOME="$work/home-$key" XDG_CONFIG_HOME="$work/home-$key/.config" "$@" >"$work/$key.log" 2>&1 &
  peer_pid[$key]=$!
  peers+=("$key")
}
start_peer workrave workrave
start_peer safeeyes safeeyes
trap 'kill "${peer_pid[@]}" "$app_pid" ${storage_pid:+"$storage_pid"} 2>/dev/null || true; rm -rf "$work"' EXIT
shown=""
if wait_for_charm; then
  shown=$(date +%s.%N)
fi
if [[ -n "$server" ]]; then
  for _ in $(seq 300); do
    grep -q 'catalog.json' "$work/storage.log" && break
    sleep 0.1
  done
  grep -q 'catalog.json' "$work/storage.log" || echo "[swaylet] no sync reached the server" >&2
  sleep 2  # the sync's outcome
fi
# At rest: the helper process, started for a drawing or a transfer, has ended.
helper_seen=""
for _ in $(seq 600); do
  pgrep -x -P "$app_pid" swaylet-worker >/dev/null || break
  helper_seen=1
  sleep 0.1
done
sleep 8  # the nudge of showing dies down; oneko's cat falls asleep

# shellcheck source=bench/process_tree.sh
source "$(dirname "${BASH_SOURCE[0]}")/process_tree.sh"
tree_memory_kb() {  # "RSS PSS" of a tree
  local rss=0 pss=0 r q
  for p in $(tree "$1"); do
    read -r r q _ < <(process_memory_kb "$p")
    rss=$((rss + r)) pss=$((pss + q))
  done
  echo "$rss $pss"
}

hz=$(getconf CLK_TCK)
declare -A t0 s0 w0 cpu_of wakeups_of
t0[app]=$(ticks "$app_pid"); s0[app]=$(switches "$app_pid"); w0[app]=$(wakeups "$app_pid")
for key in "${peers[@]}"; do
  t0[$key]=$(ticks "${peer_pid[$key]}")
  s0[$key]=$(switches "${peer_pid[$key]}")
  w0[$key]=$(wakeups "${peer_pid[$key]}" || echo 0)
done
sleep "$seconds"
report() {
  local label=$1 key=$2 pid=$3
  local ticks_used=$(($(ticks "$pid") - t0[$key]))
  local cpu
  cpu=$(awk -v t="$ticks_used" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }')
  local sw
  sw=$(awk -v n="$(($(switches "$pid") - s0[$key]))" -v s="$seconds" 'BEGIN { printf "%.1f", n / s }')
  local wk
  wk=$(awk -v n="$(($(wakeups "$pid") - w0[$key]))" -v s="$seconds" 'BEGIN { printf "%.1f", n / s }')
  local rss pss
  read -r rss pss < <(tree_memory_kb "$pid" | awk '{ printf "%.1f %.1f\n", $1 / 1024, $2 / 1024 }')
  cpu_of[$key]=$cpu wakeups_of[$key]=$wk
  printf '%-8s CPU %6s %%   RSS %7s MB   PSS %7s MB   context switches %6s/s   main-thread wake-ups %6s/s\n' \
    "$label" "$cpu" "$rss" "$pss" "$sw" "$wk"
}
report swaylet app "$app_pid"
for key in "${peers[@]}"; do
  report "$key" "$key" "${peer_pid[$key]}"
done
for key in workrave safeeyes; do
  [[ " ${peers[*]} " == *" $key "* ]] || echo "$key   not installed: not measured"
done
goal() { awk -v v="$1" -v g="$2" 'BEGIN { print (v <= g) ? "meets" : "misses" }'; }
echo "swaylet  over ${seconds} s: CPU ${cpu_of[app]} % against oneko's ${cpu_of[oneko]} % (goal: at most oneko's: $(goal "${cpu_of[app]}" "${cpu_of[oneko]}")); main-thread wake-ups ${wakeups_of[app]}/s (goal: at most 2: $(goal "${wakeups_of[app]}" 2))"
gl="none"
if grep -qE 'libEGL|libGLX|swrast|llvmpipe|libgallium' "/proc/$app_pid/maps" 2>/dev/null; then
  gl="$(grep -oE '[^/]*(libEGL|libGLX|swrast|llvmpipe|libgallium)[^ ]*' "/proc/$app_pid/maps" | sort -u | tr '\n' ' ')"
fi
printf 'swaylet  threads %s, child processes %s, GL libraries mapped: %s\n' \
  "$(ls "/proc/$app_pid/task" | wc -l)" "$(pgrep -c -P "$app_pid" || true)" "$gl"

loaded=""
for library in librsvg libxml2 libcurl libcrypto libwebkit2gtk; do
  grep -q "/$library" "/proc/$app_pid/maps" && loaded+="$library "
done
printf 'swaylet  of librsvg, libxml2, libcurl, libcrypto, libwebkit2gtk mapped: %s\n' "${loaded:-none}"
if [[ -n "$breakdown" ]]; then
  echo "swaylet  resident memory by mapping:"
  python3 "$(dirname "$0")/rss_by_mapping.py" "$app_pid" 100
fi
echo "load: $(uptime | sed 's/.*load average/load average/')"

if command -v strace >/dev/null; then
  strace_seconds=$(( seconds < 10 ? seconds : 10 ))
  peer_pid[app]=$app_pid
  for key in app "${peers[@]}"; do
    timeout -s INT "$strace_seconds" strace -f -c -p "${peer_pid[$key]}" -o "/tmp/swaylet-idle-$key.strace" 2>/dev/null &
  done
  wait_for=$((strace_seconds + 2)); sleep "$wait_for"
  for key in app "${peers[@]}"; do
    calls=$(awk '/^100.00/ || /total/ { print $(NF-2) ; exit }' "/tmp/swaylet-idle-$key.strace" 2>/dev/null || echo 0)
    label=$key; [[ $key == app ]] && label=swaylet
    printf '%-8s system calls %s/s (strace, %s s)\n' "$label" \
      "$(awk -v n="${calls:-0}" -v s="$strace_seconds" 'BEGIN { printf "%.1f", n / s }')" "$strace_seconds"
  done
fi
printf 'swaylet  helper process seen at the start: %s; measured after it ended\n' "${helper_seen:-no}"
if [[ -n "$shown" ]]; then
  printf 'swaylet  start to its charm on the screen: %.2f s\n' "$(awk -v a="$started" -v b="$shown" 'BEGIN { print b - a }')"
fi
