#!/usr/bin/env bash
# An own charm whose SVG picture (about 1 KB) draws one filtered shape ten
# thousand times through nested uses hangs at start (run inside
# scripts/with-test-desktop.sh): the status-bar menu answers within the
# probe's wait, the charm shows once its picture is refused (as a plain disc),
# and the refusal is remembered beside the kept pictures; started again, the
# menu answers, the charm shows, and no helper is started to draw it again.
#
#   heavy_charm.sh <swaylet> <swaylet_menu_probe>
set -euo pipefail
app="$1"
probe="$2"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/main_window.sh"

data="$XDG_DATA_HOME/com.quillmarsh.swaylet"
id="own-0a1b2c3d4e"
folder="$data/own-charms/$id"
work="$(mktemp -d "${TMPDIR:-/tmp}/swaylet-heavy-charm.XXXXXX")"
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$1"
  echo "--- swaylet said:"
  cat "$work"/app-*.log 2>/dev/null || true
  exit 1
}

mkdir -p "$folder"
uses() { local _; for _ in $(seq 10); do printf '<use href="#%s"/>' "$1"; done; }
{
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><defs>'
  printf '<filter id="f"><feGaussianBlur stdDeviation="2"/></filter>'
  printf '<circle id="a" cx="50" cy="50" r="30" fill="#c0a020" filter="url(#f)"/>'
  printf '<g id="b">%s</g><g id="c">%s</g>' "$(uses a)" "$(uses b)"
  printf '<g id="d">%s</g><g id="e">%s</g>' "$(uses c)" "$(uses d)"
  printf '</defs><use href="#e"/></svg>\n'
} >"$folder/artwork.svg"
size=$(stat -c %s "$folder/artwork.svg")
((size < 1200)) || fail "the picture is $size bytes"
printf '{"schemaVersion": 1, "id": "%s", "name": "Heavy", "description": "", "origin": "",
 "artwork": {"kind": "svg", "path": "artwork.svg"}, "size": 60, "category": "photo"}\n' \
  "$id" >"$folder/manifest.json"
printf '{"charm": "%s"}\n' "$id" >"$data/state.json"

charm_shown() { [[ -n "$(xdotool search --onlyvisible --name '^Swaylet charm$' 2>/dev/null)" ]]; }
refused() { grep -q "could not draw $id: invalid SVG" "$1"; }
helpers() { pgrep -P "$pid" -x swaylet-worker || true; }

# Starts swaylet (its log numbered $1) and times its status-bar menu's first answer.
start() {
  local log="$work/app-$1.log" began
  began=$(date +%s%N)
  "$app" 2>"$log" &
  pid=$!
  "$probe" --pid "$pid" --wait-ms 20000 labels >/dev/null ||
    fail "start $1: the status-bar menu did not answer"
  echo "start $1: the menu answered after $((($(date +%s%N) - began) / 1000000)) ms"
  wait_for 20 refused "$log" || fail "start $1: the picture was not refused"
  wait_for 20 charm_shown || fail "start $1: the charm was not shown"
  "$probe" --pid "$pid" --wait-ms 5000 labels | grep -q '^\[Hide charm,' ||
    fail "start $1: the menu does not answer again"
}

start 1
ls "$data/pictures/"*.refused >/dev/null 2>&1 || fail "the refusal was not remembered"
[[ -n "$(helpers)" ]] || fail "no helper drew the picture at the first start"
"$probe" --pid "$pid" click "Quit Swaylet"
wait "$pid" || fail "quit ended with $?"
pid=""

start 2
# A helper that drew would stay 25 s for more work.
sleep 1
[[ -z "$(helpers)" ]] || fail "the refused picture was drawn again"
echo "the heavy charm was refused once and its refusal kept"
