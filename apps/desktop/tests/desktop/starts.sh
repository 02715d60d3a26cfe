#!/usr/bin/env bash
# Swaylet starts on a private desktop (run inside scripts/with-test-desktop.sh):
# the state file is written, the star is drawn on the screen, and a second
# launch hands over and exits 0 while the first keeps running; the web engine
# is not loaded while no web view is open.
set -euo pipefail
app="$1"
out="$2"
state="$XDG_DATA_HOME/com.quillmarsh.swaylet/state.json"

import -window root "$out/desktop-before.png"
"$app" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 150); do
  [[ -f "$state" ]] && break
  sleep 0.1
done
[[ -f "$state" ]] || { echo "state.json was not written"; exit 1; }
grep -q '"charm": "lucky-star"' "$state" || { echo "the saved charm is not the star"; exit 1; }

sleep 3
import -window root "$out/swaylet-started.png"
# The charm and its cord change a few hundred pixels of an empty desktop.
changed=$(compare -metric AE "$out/desktop-before.png" "$out/swaylet-started.png" null: 2>&1 || true)
changed=${changed%% *}
if (( ${changed%.*} < 300 )); then
  echo "nothing was drawn: $changed pixels changed"
  exit 1
fi

# No web view is open: the web engine's module, and the engine's libraries
# with it, stay out of the resting process.
if grep -qE 'libswaylet_web_engine|libwebkit2gtk|libjavascriptcoregtk' "/proc/$pid/maps"; then
  echo "the web engine is loaded with no web view open"
  exit 1
fi

"$app" "--some-argument"
kill -0 "$pid" || { echo "the first instance ended"; exit 1; }
echo "swaylet started: $changed pixels drawn, second launch handed over"
