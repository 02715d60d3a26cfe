# shellcheck shell=bash
# Shared by the measuring scripts of bench/ (sourced, not run): a process and
# what it started, their memory and the CPU they use.

# A process and its descendants, one id a line, the process first.
tree() {
  local pid=$1
  echo "$pid"
  for child in $(pgrep -P "$pid" || true); do tree "$child"; done
}

# One process's memory in kB: "RSS PSS anonymous file shared" (RSS split into
# its anonymous, file-backed and shared-memory parts); zeros once it is gone.
process_memory_kb() {
  local pid=$1 rss=0 anon=0 file=0 shmem=0 pss=0
  if [[ -r /proc/$pid/status ]]; then
    read -r rss anon file shmem < <(awk '
      /^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 } /^RssFile:/ { f = $2 } /^RssShmem:/ { s = $2 }
      END { print r + 0, a + 0, f + 0, s + 0 }' "/proc/$pid/status" 2>/dev/null || echo 0 0 0 0)
  fi
  if [[ -r /proc/$pid/smaps_rollup ]]; then
    pss=$(awk '/^Pss:/ { print $2; exit }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
  fi
  echo "$rss ${pss:-0} $anon $file $shmem"
}

# The user and system clock ticks of one process.
process_ticks() {
  [[ -r /proc/$1/stat ]] || { echo 0; return; }
  local rest
  rest="$(sed 's/^.*) //' "/proc/$1/stat")"
  read -r -a f <<<"$rest"
  echo $((f[11] + f[12]))
}

# The user and system clock ticks of a tree.
ticks() {
  local total=0 p
  for p in $(tree "$1"); do total=$((total + $(process_ticks "$p"))); done
  echo "$total"
}

# The context switches of every thread of one process.
process_switches() {
  local total=0 s
  for s in /proc/$1/task/*/status; do
    [[ -r $s ]] || continue
    total=$((total + $(awk '/_ctxt_switches/ { n += $2 } END { print n + 0 }' "$s")))
  done
  echo "$total"
}

# The context switches of every thread of a tree.
switches() {
  local total=0 p
  for p in $(tree "$1"); do total=$((total + $(process_switches "$p"))); done
  echo "$total"
}

# The times a process's main thread blocked and was woken.
wakeups() {
  awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/task/$1/status"
}
