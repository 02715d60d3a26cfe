#!/usr/bin/env bash
# The saying bubble of the real program on a private desktop (run inside
# scripts/with-test-desktop.sh):
#   - a click on the star (a charm that does not step aside) shows the day's
#     lucky line centred under it in a notification window that takes no
#     input focus and leaves the focus where it was; it hides about 15 s later;
#   - without a compositor the window is cut to the card: its rounded
#     corners show the black root window beneath;
#   - unless "lucky" is given: a charm with three sayings (an own charm) shows
#     one per tap, stays past its 15 s while the pointer is on it and hides
#     once it leaves; the pointer coming near the charm shows the step-aside
#     tip once, and state.json records it; the clock-alarm key with the star
#     opens the clock notice; the bubble's share button saves the card as
#     "Swaylet-<seconds>.png" in the download folder that "user-dirs.dirs"
#     names, and a file manager on the session bus (FILE_MANAGER, a stand-in
#     of the test's own) is asked to show that file.
#
#   saying_bubble.sh SWAYLET OUT_DIR NAME lucky
#   saying_bubble.sh SWAYLET OUT_DIR NAME all FILE_MANAGER
set -euo pipefail
app="$1"
out="$2"
name="$3"
only_lucky="${4:-}"
file_manager="${5:-}"
mkdir -p "$out"
data="$XDG_DATA_HOME/com.quillmarsh.swaylet"
state="$data/state.json"
log="$out/$name.log"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/main_window.sh"

fail() {
  echo "FAIL: $*"
  import -window root "$out/$name-failed.png" 2>/dev/null || true
  echo "--- swaylet said:"
  cat "$log" 2>/dev/null || true
  exit 1
}

pid=""
manager_pid=""
stop_app() {
  if [[ -n "$pid" ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
}
stop_all() {
  stop_app
  if [[ -n "$manager_pid" ]]; then
    kill "$manager_pid" 2>/dev/null || true
    wait "$manager_pid" 2>/dev/null || true
  fi
}
trap stop_all EXIT

# A download folder of the test's own, named as the desktop names it (GLib
# reads the file once, when the program starts).
downloads="$HOME/Fetched files"
mkdir -p "$downloads"
printf 'XDG_DOWNLOAD_DIR="$HOME/Fetched files"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"

# Starts swaylet on a state file of the test's own: $1 is its preferences, $2
# the charm, hung in the middle of the screen.
start_app() {
  mkdir -p "$data"
  printf '{"charm": "%s", "placement": {"xFraction": 0.5}, "preferences": %s}\n' "$2" "$1" \
    >"$state"
  "$app" >>"$log" 2>&1 &
  pid=$!
  wait_for 20 xdotool search --onlyvisible --name '^Swaylet charm$' || fail "the charm did not show"
}

# Where the charm is drawn: its box from a screenshot, by its gold; sets
# charm_x/charm_y (its centre) and charm_bottom.
charm_found() {
  import -window root "$out/$name-desktop.png"
  find_colour "$out/$name-desktop.png" "#F5C542" 12% || return 1
  charm_x=$((found_x + found_w / 2)) charm_y=$((found_y + found_h / 2))
  charm_bottom=$((found_y + found_h))
}

bubble_id() { window_with_role saying; }
bubble_shown() { [[ -n "$(bubble_id)" ]]; }
bubble_hidden() { ! bubble_shown; }
bubble_geometry() {
  # The window as it was measured: on a busy machine the bubble's own time
  # may run out before the next look, and a hidden window keeps its properties.
  bubble_window="$(bubble_id)"
  eval "$(xdotool getwindowgeometry --shell "$bubble_window")"
  bubble_x="$X" bubble_y="$Y" bubble_w="$WIDTH" bubble_h="$HEIGHT"
}
bubble_shot() {
  bubble_geometry
  import -window root -crop "${bubble_w}x${bubble_h}+${bubble_x}+${bubble_y}" +repage "$1"
}
# The page has drawn its card and the window has taken the card's size.
card_drawn_at=""
card_drawn() {
  bubble_shown || return 1
  local previous="$card_drawn_at"
  bubble_shot "$1" || return 1
  find_colour "$1" "#FFFAF0" 2% || return 1
  card_drawn_at="$bubble_w x $bubble_h + $bubble_x + $bubble_y"
  [[ "$card_drawn_at" == "$previous" ]]
}

# A click on the charm, written to the log.
tap_logged() {
  echo "click at $charm_x,$charm_y" >>"$log"
  tap_charm
}

# ---- the lucky line ----------------------------------------------------------
start_app '{"stepAside": false}' lucky-star
wait_for 10 charm_at_rest || fail "the star was not found on the screen"

# Another window has the focus: the main window, opened as the launcher does.
open_main_window "$app" || fail "the main window did not open"
main="$(window_with_role main)"
[[ -n "$main" ]] || fail "the main window has no role \"main\""
# Below the star and its bubble: without a window manager nothing keeps the
# charm above a window opened after it.
xdotool windowmove --sync "$main" 0 "$(($(xdotool getdisplaygeometry | cut -d' ' -f2) / 2))"
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main" 2>/dev/null || true
# A window manager hands the focus over in its own time.
main_focused() { [[ "$(xdotool getwindowfocus)" == "$main" ]]; }
wait_for 5 main_focused || fail "the main window did not take the focus"
focused_before="$main"

tap_logged
xdotool mousemove 5 "$(($(xdotool getdisplaygeometry | cut -d' ' -f2) - 5))"
lucky_saved() { grep -q '"luckyDay": [1-9]' "$state"; }
wait_for 10 lucky_saved || fail "the click on the star was not taken as a tap"
# The first bubble builds its window, which can take a while on a busy machine.
wait_for 30 bubble_shown || fail "the tap showed no bubble"
shown_at=$SECONDS
shot="$out/$name-lucky.png"
wait_for 10 card_drawn "$shot" || fail "the bubble's card was not drawn (see $shot)"
import -window root "$out/$name-lucky-desktop.png"

# Centred under the star, a few points below it.
centre=$((bubble_x + bubble_w / 2))
((centre - charm_x <= 8 && charm_x - centre <= 8)) ||
  fail "the bubble's centre $centre is not under the star at $charm_x"
((bubble_y >= charm_bottom - 4 && bubble_y <= charm_bottom + 60)) ||
  fail "the bubble's top $bubble_y is not just below the star's bottom $charm_bottom"

# A notification window that takes no input focus; the focus stayed.
props="$(xprop -id "$bubble_window")"
grep -q '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NOTIFICATION' <<<"$props" ||
  fail "the bubble is not a notification window: $props"
grep -q 'Client accepts input or input focus: False' <<<"$props" ||
  fail "the bubble accepts the input focus: $props"
focused_after="$(xdotool getwindowfocus)"
[[ "$focused_after" == "$focused_before" ]] ||
  fail "the focus moved from $focused_before to $focused_after (the bubble is $(bubble_id))"

# Without a compositor the window is cut to the card: its rounded corners
# show the root window beneath, black on the test desktop, and the card
# itself has none.
if [[ "${SWAYLET_TEST_COMPOSITOR:-1}" == 0 ]]; then
  corners_black "$shot" || fail "the bubble's corners do not show the root beneath (see $shot)"
  black="$(convert "$shot" -alpha off -fill white +opaque black -format '%[fx:round(w*h*(1-mean))]' info:)"
  ((black < 200)) || fail "the bubble shows $black black pixels, more than its corners (see $shot)"
fi

wait_for 25 bubble_hidden || fail "the lucky line did not hide"
shown_for=$((SECONDS - shown_at))
((shown_for >= 13 && shown_for <= 18)) || fail "the lucky line showed for $shown_for s, not about 15"

if [[ "$only_lucky" == lucky ]]; then
  echo "the lucky line showed centred under the star for $shown_for s without the focus; screenshots in $out"
  exit 0
fi
stop_app

# ---- an own charm with three sayings -------------------------------------------
own="$data/own-charms/own-three-sayings"
mkdir -p "$own"
cat >"$own/manifest.json" <<'EOF'
{"schemaVersion": 1, "id": "own-three-sayings", "name": "Three sayings", "description": "",
 "origin": "", "category": "photo", "artwork": {"kind": "svg", "path": "art.svg"}, "size": 60,
 "messages": [{"text": "Water the plants"}, {"text": "Call a friend today, it has been a while"},
              {"text": "Stretch\nand breathe"}]}
EOF
printf '<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60"><circle cx="30" cy="30" r="28" fill="#F5C542"/></svg>\n' \
  >"$own/art.svg"
# Today's lucky tap is spent, so the taps show plain sayings.
start_app "{\"stepAside\": false, \"luckyDay\": $(($(date +%s) / 86400))}" own-three-sayings
charm_resting_at=""
wait_for 10 charm_at_rest || fail "the own charm was not found on the screen"
previous=""
for tap in 1 2 3; do
  tap_logged
  xdotool mousemove 5 5
  card_drawn_at=""
  shot="$out/$name-saying-$tap.png"
  wait_for 10 card_drawn "$shot" || fail "tap $tap showed no saying (see $shot)"
  if [[ -n "$previous" ]] && compare -metric AE "$previous" "$shot" null: >/dev/null 2>&1; then
    fail "tap $tap showed the same saying as the tap before"
  fi
  previous="$shot"
  sleep 0.5
done

# The share button (left of the close button in the card's top right
# corner) saves the card into the download folder, and the file manager is
# asked to show it.
shown_log="$out/$name-file-manager.log"
"$file_manager" >"$shown_log" 2>&1 &
manager_pid=$!
manager_ready() { grep -q '^ready$' "$shown_log"; }
wait_for 10 manager_ready || fail "the file manager stand-in did not take its name on the bus"
bubble_shot "$out/$name-share-before.png"
find_colour "$out/$name-share-before.png" "#FFFAF0" 2% || fail "the card was not found in the bubble"
share_x=$((bubble_x + found_x + found_w - 39)) share_y=$((bubble_y + found_y + 16))
echo "share button at $share_x,$share_y" >>"$log"
xdotool mousemove "$share_x" "$share_y"
sleep 0.3
xdotool click 1
card_saved() { compgen -G "$downloads/Swaylet-*.png" >/dev/null; }
wait_for 15 card_saved || fail "the share button saved no card into $downloads"
card="$(compgen -G "$downloads/Swaylet-*.png" | head -n 1)"
[[ "$(basename "$card")" =~ ^Swaylet-[0-9]{10}\.png$ ]] || fail "the card is named $(basename "$card")"
[[ "$(head -c 8 "$card" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] || fail "$card is not a PNG"
identify "$card" >>"$log" 2>&1 || fail "$card does not read as a picture"
card_uri="file://$(realpath "$card" | sed 's/ /%20/g')"
card_revealed() { grep -qxF "shown $card_uri" "$shown_log"; }
wait_for 10 card_revealed || fail "the file manager was not asked to show $card_uri: $(cat "$shown_log")"

# The pointer on the bubble keeps it past its 15 s; it hides once it leaves.
bubble_geometry
xdotool mousemove "$((bubble_x + bubble_w / 2))" "$((bubble_y + bubble_h / 2))"
sleep 18
bubble_shown || fail "the bubble under the pointer hid before the pointer left"
xdotool mousemove 5 5
left_at=$SECONDS
wait_for 5 bubble_hidden || fail "the bubble stayed after the pointer left"
echo "hid $((SECONDS - left_at)) s after the pointer left" >>"$log"

# ---- the step-aside tip, and the clock-alarm key ------------------------------
stop_app
start_app '{"stepAside": true, "stepAsideTipShown": false}' lucky-star
charm_resting_at=""
wait_for 10 charm_at_rest || fail "the star was not found again"

# The pointer coming near the charm makes it step aside: the tip shows.
approach_charm
tip_saved() { grep -q '"stepAsideTipShown": true' "$state"; }
wait_for 10 tip_saved || fail "the step-aside tip was not recorded"
card_drawn_at=""
wait_for 10 card_drawn "$out/$name-tip.png" || fail "the step-aside tip was not drawn"

# The clock-alarm key with the star hanging opens the clock notice in its
# place.
xdotool mousemove 5 5
xdotool key ctrl+alt+t
clock_notice_drawn() {
  card_drawn "$1" && ! compare -metric AE "$out/$name-tip.png" "$1" null: >/dev/null 2>&1
}
card_drawn_at=""
wait_for 10 clock_notice_drawn "$out/$name-clock-need.png" || fail "the clock notice was not drawn"
kill -0 "$pid" || fail "swaylet ended"
echo "lucky line, sayings, hover, clock notice and tip shown; screenshots in $out"
