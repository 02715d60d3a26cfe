#!/usr/bin/env bash
# Links, later launches and the toggle key reach the running Swaylet (run
# inside scripts/with-test-desktop.sh):
#   - "swaylet swaylet://hide" as a second launch exits 0 and the charm hides
#     (the status-bar menu, read over D-Bus, offers to show it again);
#   - six links at once give exactly one "too many" line;
#   (that a later launch without a link opens the main window is
#   settings_saved.sh's first step);
#   - the toggle key shows the charm again, and a key held down toggles once.
#
#   links_shortcuts.sh SWAYLET MENU_PROBE OUT_DIR
set -euo pipefail
app="$1"
probe="$2"
out="$3"
log="$out/links-shortcuts.log"
state="$XDG_DATA_HOME/com.quillmarsh.swaylet/state.json"

fail() {
  echo "FAIL: $*"
  echo "--- swaylet's output:"
  cat "$log" || true
  exit 1
}

# Polls a condition for up to 10 s.
wait_for() {
  local what="$1"
  shift
  for _ in $(seq 1 100); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "$what"
}

# Whether the menu's first item is $1 ("Hide charm" while the charm shows).
menu_says() {
  local got
  got="$("$probe" --pid "$pid" --wait-ms 500 labels 2>/dev/null)" || return 1
  [[ "$got" == "[$1,"* ]]
}
charm_shown() { xdotool search --onlyvisible --name '^Swaylet charm$' >/dev/null 2>&1; }
charm_hidden() { ! charm_shown; }
main_window_open() { xdotool search --onlyvisible --name '^Swaylet$' >/dev/null 2>&1; }

"$app" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

wait_for "state.json was not written" test -f "$state"
wait_for "the charm did not show" charm_shown
wait_for "the menu does not offer to hide the charm" menu_says "Hide charm"

# A link as a second launch: handed over, exit 0, the charm hides.
"$app" swaylet://hide || fail "the second launch with a link exited $?"
wait_for "swaylet://hide did not hide the charm" charm_hidden
wait_for "the menu does not offer to show the charm again" menu_says "Show charm"
main_window_open && fail "a link opened the main window"

# The bucket is full again after a moment (two tokens a second); then six
# links in one instant: five run, the sixth is refused with one line. They
# come in one later launch: six launches of their own may start further apart
# than the half second in which the bucket earns a token back on a busy
# machine, and the count would then depend on the machine's speed.
sleep 1
"$app" swaylet://ritual swaylet://ritual swaylet://ritual swaylet://ritual swaylet://ritual \
  swaylet://ritual || fail "the launch with six links exited $?"
wait_for "the refused link was not reported" grep -q "too many in a short time" "$log"
sleep 0.5
too_many=$(grep -c "ignoring link: too many in a short time" "$log" || true)
[[ "$too_many" == 1 ]] || fail "six links gave $too_many 'too many' lines, not one"

# The toggle key (Ctrl+Alt+H by default) shows the hidden charm.
xdotool key ctrl+alt+h
wait_for "the toggle key did not show the charm" charm_shown
wait_for "the menu does not offer to hide the charm after the key" menu_says "Hide charm"

# Held down for a while (the server repeats it), it toggles once: the charm
# hides and stays hidden, watched all along the hold.
xdotool keydown ctrl+alt+h
changes=0
last=shown
end=$((SECONDS + 2))
while ((SECONDS < end)); do
  if charm_shown; then now=shown; else now=hidden; fi
  [[ "$now" != "$last" ]] && changes=$((changes + 1))
  last=$now
done
xdotool keyup ctrl+alt+h
sleep 0.5
charm_hidden || fail "the held key left the charm shown"
((changes == 1)) || fail "the held key toggled the charm $changes times"

kill -0 "$pid" || fail "the first instance ended"
echo "links, later launches and the toggle key reach the running instance"
