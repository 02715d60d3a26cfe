# shellcheck shell=bash disable=SC2034
# Shared by the desktop tests that sync from our storage server on 127.0.0.1
# (sourced, not run).

# A temporary folder for the storage server's files and logs, the app's cache
# and state paths, and a trap that ends every process in `pids` and removes
# the folder at exit.
storage_workspace() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/swaylet-$1.XXXXXX")"
  root="$work/storage"
  cache="$XDG_DATA_HOME/com.quillmarsh.swaylet/charms"
  state="$XDG_DATA_HOME/com.quillmarsh.swaylet/state.json"
  pids=()
  trap storage_cleanup EXIT
}

storage_cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}

# Starts the server ($1, with the options that follow) on `root` and points
# swaylet at it: storage, relay and the test key. Fails when the server prints
# no origin within 10 s.
start_storage() {
  local storage="$1"
  shift
  "$storage" "$@" "$root" >"$work/storage.log" &
  pids+=($!)
  for _ in $(seq 100); do
    [[ -s "$work/storage.log" ]] && break
    sleep 0.1
  done
  [[ -s "$work/storage.log" ]] || return 1
  origin="$(head -n 1 "$work/storage.log")"
  export SWAYLET_BACKEND_ORIGIN="$origin"
  export SWAYLET_RELAY_BASE="$origin/swaylet-api"
  SWAYLET_CATALOG_PUBLIC_KEY="$("$storage" --public-key)"
  export SWAYLET_CATALOG_PUBLIC_KEY
}

# Says what failed, then what swaylet said (the app*.log files of `work`) and
# what the storage server saw, and fails.
storage_fail() {
  echo "$1"
  echo "--- swaylet said:"
  cat "$work"/app*.log 2>/dev/null || true
  echo "--- the storage server saw:"
  cat "$work/storage.log"
  exit 1
}

# Polls until the condition holds; fails naming it after the time limit.
wait_until() {
  local seconds="$1" what="$2"
  shift 2
  for _ in $(seq 1 $((seconds * 10))); do
    if "$@"; then
      return 0
    fi
    sleep 0.1
  done
  storage_fail "timed out waiting for: $what"
}
