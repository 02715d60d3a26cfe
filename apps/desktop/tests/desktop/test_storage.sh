# shellcheck shell=bash disable=SC2034,SC2154
# Shared by the desktop tests that sync from our storage server on 127.0.0.1
# (sourced, not run). A test sets `app` (and `out`, its screenshot folder,
# `storage`, `probe` as it takes them), sources this file and calls
# `storage_test NAME`; then it writes what the server serves into `root` and
# the state file `state`, calls `start_storage "$storage"` and `start_swaylet`.

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/main_window.sh"

# The workspace of a test named $1 (storage_workspace), the served folder,
# swaylet's data folder and `out`; `fail` keeps a screenshot of the desktop as
# $out/$1-failed.png.
storage_test() {
  storage_workspace "$1"
  failed_shot="${out:+$out/$1-failed.png}"
  mkdir -p "$root" "$(dirname "$state")" ${out:+"$out"}
}

# Says what failed, with a screenshot when the test has a folder for one, what
# swaylet said and what the server saw, and fails. A test may define its own.
fail() {
  if [[ -n "${failed_shot:-}" ]]; then
    import -window root "$failed_shot" 2>/dev/null || true
  fi
  storage_fail "$*"
}

# Starts swaylet ($app) with its standard error in $work/$1 (named app*.log,
# so that a failure shows it): `pid` is its process, which the workspace ends
# at exit.
start_swaylet() {
  "$app" 2>"$work/$1" &
  pid=$!
  pids+=("$pid")
}

# Ends the swaylet started last and waits for it.
stop_swaylet() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The status-bar menu of the swaylet started last, through the menu probe
# ($probe).
menu() { "$probe" --pid "$pid" "$@"; }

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
# swaylet at it: storage, relay and the test key. Fails the test when the
# server prints no origin within 10 s.
start_storage() {
  local storage="$1"
  shift
  "$storage" "$@" "$root" >"$work/storage.log" &
  pids+=($!)
  for _ in $(seq 100); do
    [[ -s "$work/storage.log" ]] && break
    sleep 0.1
  done
  [[ -s "$work/storage.log" ]] || storage_fail "the storage server did not start"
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
  if [[ -f "$state" ]]; then
    echo "--- state.json:"
    cat "$state"
  fi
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
