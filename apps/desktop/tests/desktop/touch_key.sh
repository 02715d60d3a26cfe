#!/usr/bin/env bash
# The touch key of the real swaylet with the default preferences (run inside
# scripts/with-test-desktop.sh with its sound server, under a window manager
# or none): the charm makes way for the cursor, so
#   - holding Ctrl, the pointer brought onto the charm and a click tap it: the
#     chime is heard on the sink, the day's lucky line opens, and the charm
#     never faded, so no "Hold Ctrl" tip is due;
#   - once the lucky line has gone, without Ctrl, the charm fades under the
#     pointer and a click goes to what lies beneath: no chime, and the tip
#     opens once.
#
#   touch_key.sh SWAYLET OUT_DIR NAME
set -euo pipefail
app="$1"
out="$2"
name="$3"
mkdir -p "$out"
data="$XDG_DATA_HOME/com.quillmarsh.swaylet"
state="$data/state.json"
log="$out/$name.log"
: >"$log"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/main_window.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/swaylet-touch-key.XXXXXX")"
pids=()
finish() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  xdotool keyup ctrl 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAIL: $*"
  import -window root "$out/$name-failed.png" 2>/dev/null || true
  echo "--- swaylet said:"
  cat "$log"
  exit 1
}

# Only the charm: every preference is the default one.
mkdir -p "$data"
printf '{"charm": "lucky-star", "placement": {"xFraction": 0.5}}\n' >"$state"
"$app" >>"$log" 2>&1 &
pids+=($!)
wait_for 20 xdotool search --onlyvisible --name '^Swaylet charm$' || fail "the charm did not show"
# The charm by its gold, above `band` once the lucky line's card (golden
# too) may show below it.
band=""
charm_found() {
  import -window root "$work/desktop.png"
  [[ -z "$band" ]] || mogrify -crop "x${band}+0+0" +repage "$work/desktop.png"
  find_colour "$work/desktop.png" "#F5C542" 12% || return 1
  charm_x=$((found_x + found_w / 2)) charm_y=$((found_y + found_h / 2))
}
wait_for 20 charm_at_rest || fail "the charm was not found on the screen"
band=$((found_y + found_h + 4))

# What the sink plays, from a second before each gesture.
recording=""
record() {
  recording="$work/$1.raw"
  parec -d "$SWAYLET_TEST_SINK.monitor" --format=s16le --rate=22050 --channels=1 >"$recording" &
  pids+=($!)
  sleep 1
}
heard() { sink_heard "$recording"; }
saved() { grep -q "$1" "$state"; }
bubble_shown() { [[ -n "$(window_with_role saying)" ]]; }
bubble_gone() { ! bubble_shown; }

# ---- with Ctrl held: a tap ------------------------------------------------------
record with-ctrl
xdotool keydown ctrl
tap_charm
xdotool mousemove 5 5
xdotool keyup ctrl
wait_for 10 heard || fail "the tap with Ctrl held played no chime"
wait_for 10 saved '"luckyDay": [1-9]' || fail "the tap with Ctrl held opened no lucky line"
wait_for 30 bubble_shown || fail "the tap with Ctrl held showed no bubble"
import -window root "$out/$name-tapped.png"
saved '"stepAsideTipShown": false' || fail "the charm faded while Ctrl was held"

# ---- without Ctrl: it makes way ------------------------------------------------------
# The tip waits while a bubble shows (it must not take the lucky line's place):
# the line goes by itself after its 15 s.
wait_for 60 bubble_gone || fail "the lucky line's bubble did not close by itself"
wait_for 30 charm_at_rest || fail "the charm did not come to rest after the tap"
record without-ctrl
tap_charm
xdotool mousemove 5 5
wait_for 10 saved '"stepAsideTipShown": true' || fail "the charm did not fade under the pointer"
sleep 3
! heard || fail "a click on the faded charm played its chime"
echo "with Ctrl held the charm took the tap and chimed; without, it faded, let the click through and showed its tip"
