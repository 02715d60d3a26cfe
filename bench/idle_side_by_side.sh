#!/usr/bin/env bash
# Swaylet at rest beside oneko (an X11 desktop pet), measured in one run on
# a private desktop: the charm asleep, the pointer still and away, no web
# view open. For each: CPU (% of one core), resident memory of its process
# tree, context switches and main-thread wake-ups a second over the same
# window, then system calls a second under strace. Also the time from start
# to the charm's window on the screen.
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
trap 'kill "$app_pid" "$oneko_pid" ${storage_pid:+"$storage_pid"} 2>/dev/null || true; rm -rf "$work"' EXIT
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
declare -A t0 s0 w0
t0[app]=$(ticks "$app_pid"); t0[oneko]=$(ticks "$oneko_pid")
s0[app]=$(switches "$app_pid"); s0[oneko]=$(switches "$oneko_pid")
w0[app]=$(wakeups "$app_pid"); w0[oneko]=$(wakeups "$oneko_pid")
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
  printf '%-8s CPU %6s %%   RSS %7s MB   PSS %7s MB   context switches %6s/s   main-thread wake-ups %6s/s\n' \
    "$label" "$cpu" "$rss" "$pss" "$sw" "$wk"
}
report swaylet app "$app_pid"
report oneko oneko "$oneko_pid"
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
  for key in app oneko; do
    pid_of=$app_pid; [[ $key == oneko ]] && pid_of=$oneko_pid
    timeout -s INT "$strace_seconds" strace -f -c -p "$pid_of" -o "/tmp/swaylet-idle-$key.strace" 2>/dev/null &
  done
  wait_for=$((strace_seconds + 2)); sleep "$wait_for"
  for key in app oneko; do
    calls=$(awk '/^100.00/ || /total/ { print $(NF-2) ; exit }' "/tmp/swaylet-idle-$key.strace" 2>/dev/null || echo 0)
    label=swaylet; [[ $key == oneko ]] && label=oneko
    printf '%-8s system calls %s/s (strace, %s s)\n' "$label" \
      "$(awk -v n="${calls:-0}" -v s="$strace_seconds" 'BEGIN { printf "%.1f", n / s }')" "$strace_seconds"
  done
fi
printf 'swaylet  helper process seen at the start: %s; measured after it ended\n' "${helper_seen:-no}"
if [[ -n "$shown" ]]; then
  printf 'swaylet  start to its charm on the screen: %.2f s\n' "$(awk -v a="$started" -v b="$shown" 'BEGIN { print b - a }')"
fi
