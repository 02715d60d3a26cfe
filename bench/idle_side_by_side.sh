#!/usr/bin/env bash
# Swaylet at rest beside oneko (an X11 desktop pet), measured in one run on
# a private desktop: the charm asleep, the pointer still and away, no web
# view open. For each: CPU (% of one core), resident memory of its process
# tree, context switches and main-thread wake-ups a second over the same
# window, then system calls a second under strace. Also the time from start
# to the charm's window on the screen.
#
#   scripts/with-test-desktop.sh --no-sound -- bench/idle_side_by_side.sh [build-dir] [seconds]
set -euo pipefail
build_dir="${1:-build}"
seconds="${2:-30}"
app="$build_dir/apps/desktop/swaylet"
oneko_bin="$(command -v oneko || echo /usr/games/oneko)"
[[ -x "$app" ]] || { echo "[swaylet] no $app: build first" >&2; exit 1; }
[[ -x "$oneko_bin" ]] || { echo "[swaylet] oneko is not installed (scripts/install-deps.sh)" >&2; exit 1; }

xdotool mousemove 1270 790
started=$(date +%s.%N)
"$app" >/tmp/swaylet-idle-app.log 2>&1 &
app_pid=$!
"$oneko_bin" >/dev/null 2>&1 &
oneko_pid=$!
trap 'kill "$app_pid" "$oneko_pid" 2>/dev/null || true' EXIT
shown=""
for _ in $(seq 500); do
  if xdotool search --onlyvisible --name '^Swaylet charm$' >/dev/null 2>&1; then
    shown=$(date +%s.%N)
    break
  fi
  sleep 0.01
done
sleep 8  # the nudge of showing dies down; oneko's cat falls asleep

# shellcheck source=bench/process_tree.sh
source "$(dirname "${BASH_SOURCE[0]}")/process_tree.sh"
ticks() {  # user + system clock ticks of a tree
  local total=0
  for p in $(tree "$1"); do
    [[ -r /proc/$p/stat ]] || continue
    local rest
    rest="$(sed 's/^.*) //' "/proc/$p/stat")"
    read -r -a f <<<"$rest"
    total=$((total + f[11] + f[12]))
  done
  echo "$total"
}
switches() {  # context switches of every thread of a tree
  local total=0
  for p in $(tree "$1"); do
    for s in /proc/$p/task/*/status; do
      [[ -r $s ]] || continue
      total=$((total + $(awk '/_ctxt_switches/ { n += $2 } END { print n + 0 }' "$s")))
    done
  done
  echo "$total"
}
wakeups() {  # times the main thread blocked and was woken
  awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/task/$1/status"
}
rss_kb() {
  local total=0
  for p in $(tree "$1"); do
    total=$((total + $(awk '/^VmRSS/ { print $2 }' "/proc/$p/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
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
  local rss
  rss=$(awk -v k="$(rss_kb "$pid")" 'BEGIN { printf "%.1f", k / 1024 }')
  printf '%-8s CPU %6s %%   RSS %7s MB   context switches %6s/s   main-thread wake-ups %6s/s\n' \
    "$label" "$cpu" "$rss" "$sw" "$wk"
}
report swaylet app "$app_pid"
report oneko oneko "$oneko_pid"
gl="none"
if grep -qE 'libEGL|libGLX|swrast|llvmpipe|libgallium' "/proc/$app_pid/maps" 2>/dev/null; then
  gl="$(grep -oE '[^/]*(libEGL|libGLX|swrast|llvmpipe|libgallium)[^ ]*' "/proc/$app_pid/maps" | sort -u | tr '\n' ' ')"
fi
printf 'swaylet  threads %s, child processes %s, GL libraries mapped: %s\n' \
  "$(ls "/proc/$app_pid/task" | wc -l)" "$(pgrep -c -P "$app_pid" || true)" "$gl"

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
if [[ -n "$shown" ]]; then
  printf 'swaylet  start to its charm on the screen: %.2f s\n' "$(awk -v a="$started" -v b="$shown" 'BEGIN { print b - a }')"
fi
