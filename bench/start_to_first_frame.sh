#!/usr/bin/env bash
# Time from launching Swaylet to its first painted frame, over several starts
# on a private desktop: first starts (no state file) and later starts (the
# state file of the run before), each measured from just before the launch,
# with the program's own stamps (SWAYLET_TRACE_START=1) saying where the time
# goes. Reports the median and the spread of the wall time and of the
# process's CPU time, and the median wall time of each step.
#
#   scripts/with-test-desktop.sh --no-sound -- bench/start_to_first_frame.sh [build-dir] [starts] [busy-loops]
#
# busy-loops (default 0) keeps that many CPU-bound shell loops running
# meanwhile, to see the start on a machine that is busy.
set -euo pipefail
build_dir="${1:-build}"
starts="${2:-9}"
busy="${3:-0}"
app="${SWAYLET_START_APP:-$build_dir/apps/desktop/swaylet}"
[[ -x "$app" ]] || { echo "[swaylet] no $app: build first" >&2; exit 1; }
data="$XDG_DATA_HOME/com.quillmarsh.swaylet"
log="$(mktemp)"
stamps="$(mktemp)"
busy_pids=()
app_pid=""
finish() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -f "$log" "$stamps"
}
trap finish EXIT
for ((i = 0; i < busy; i++)); do
  (while :; do :; done) &
  busy_pids+=("$!")
done
xdotool mousemove 1270 790

# One start: prints "<kind> <step> <wall ms from launch> <process CPU ms>" per stamp.
one_start() {
  local kind=$1
  [[ $kind == first ]] && rm -rf "$data"
  : >"$log"
  local launched
  launched=$(date +%s%6N)
  SWAYLET_TRACE_START=1 "$app" 2>"$log" &
  app_pid=$!
  for _ in $(seq 2000); do
    grep -q 'start: first frame ' "$log" && break
    sleep 0.01
  done
  # What runs after the frame (and the state file's write) is stamped too.
  sleep 1
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  grep -q 'start: first frame ' "$log" || { echo "[swaylet] no first frame; the log:" >&2; cat "$log" >&2; exit 1; }
  sed -n 's/^\[swaylet\] start: \(.*\) at \([0-9]*\), process CPU \([0-9]*\)$/\1|\2|\3/p' "$log" |
    awk -F'|' -v kind="$kind" -v t0="$launched" \
      '{ gsub(/ /, "_", $1); printf "%s %s %.1f %.1f\n", kind, $1, ($2 - t0) / 1000, $3 / 1000 }'
}

# The first launch of a program pays for reading it from disk: not counted.
one_start first >/dev/null
for ((i = 0; i < starts; i++)); do
  one_start first >>"$stamps"
  one_start later >>"$stamps"
done

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores, $busy busy loops of our own, $starts starts of each kind"
for kind in first later; do
  for measure in wall cpu; do
    column=3; [[ $measure == cpu ]] && column=4
    awk -v kind="$kind" -v c="$column" '$1 == kind && $2 == "first_frame" { print $c }' "$stamps" |
      sort -n | awk -v label="$kind start, $measure to the first frame" '
        { v[NR] = $1 }
        END { printf "%-36s median %6.1f ms   min %6.1f   max %6.1f\n", label, v[int((NR + 1) / 2)], v[1], v[NR] }'
  done
  echo "  $kind start, median wall time at each step (ms from launch):"
  awk -v kind="$kind" '$1 == kind { if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 } v[$2] = v[$2] " " $3 }
    END { for (i = 1; i <= n; i++) print order[i], v[order[i]] }' "$stamps" |
    while read -r step values; do
      median=$(tr ' ' '\n' <<<"$values" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
      printf '    %-28s %8.1f\n' "${step//_/ }" "$median"
    done
done
