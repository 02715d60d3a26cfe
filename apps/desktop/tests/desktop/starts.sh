#!/usr/bin/env bash
# Swaylet starts on a private desktop (run inside scripts/with-test-desktop.sh):
# of two launches at once one hands over and exits 0 and one charm shows; the
# state file is written, the star is drawn on the screen, and a later launch
# hands over too while the first keeps running; the web engine is not loaded
# while no web view is open, and neither librsvg nor libcurl ever is: the
# star is drawn by the helper process. Started again, the star comes from the
# picture kept at the first start.
set -euo pipefail
app="$1"
out="$2"
state="$XDG_DATA_HOME/com.quillmarsh.swaylet/state.json"

# Pixels of the desktop that differ from the empty one, in a screenshot
# saved as $out/<name>.png.
drawn_pixels() {
  import -window root "$out/$1.png"
  local changed
  changed=$(compare -metric AE "$out/desktop-before.png" "$out/$1.png" null: 2>&1 || true)
  changed=${changed%% *}
  echo "${changed%.*}"
}

import -window root "$out/desktop-before.png"
# Each carries a link that opens no window, whichever hands over.
"$app" swaylet://show &
first=$!
"$app" swaylet://show &
second=$!
pid=""
trap 'kill "$first" "$second" ${pid:+"$pid"} 2>/dev/null || true' EXIT
# Whichever claims the instance first runs on; the other hands over to it,
# while it is still starting, and ends.
for _ in $(seq 1 150); do
  if ! kill -0 "$first" 2>/dev/null; then ended=$first; pid=$second; break; fi
  if ! kill -0 "$second" 2>/dev/null; then ended=$second; pid=$first; break; fi
  sleep 0.1
done
[[ -n "$pid" ]] || { echo "both launches kept running"; exit 1; }
wait "$ended" || { echo "the launch that handed over ended with $?"; exit 1; }

for _ in $(seq 1 150); do
  [[ -f "$state" ]] && break
  sleep 0.1
done
[[ -f "$state" ]] || { echo "state.json was not written"; exit 1; }
grep -q '"charm": "lucky-star"' "$state" || { echo "the saved charm is not the star"; exit 1; }

sleep 3
charms=$(xdotool search --onlyvisible --name '^Swaylet charm$' | wc -l)
(( charms == 1 )) || { echo "$charms charms are shown"; exit 1; }
# The charm and its cord change a few hundred pixels of an empty desktop.
changed=$(drawn_pixels swaylet-started)
if (( changed < 300 )); then
  echo "nothing was drawn: $changed pixels changed"
  exit 1
fi

# No web view is open: the web engine's module, and the engine's libraries
# with it, stay out of the resting process.
if grep -qE 'libswaylet_web_engine|libwebkit2gtk|libjavascriptcoregtk' "/proc/$pid/maps"; then
  echo "the web engine is loaded with no web view open"
  exit 1
fi
# The star was drawn at this first start, by the helper: the SVG drawing's
# libraries never entered the program, nor libcurl's.
if grep -E 'librsvg|libxml2|libcurl|libssl|libcrypto|libgnutls' "/proc/$pid/maps"; then
  echo "the SVG drawing's or the transfers' libraries are loaded in the program"
  exit 1
fi

"$app" "--some-argument"
kill -0 "$pid" || { echo "the first instance ended"; exit 1; }

pictures="$XDG_DATA_HOME/com.quillmarsh.swaylet/pictures"
compgen -G "$pictures/*.pixels" >/dev/null || { echo "the drawn star was not kept"; exit 1; }
kill "$pid"
wait "$pid" || true
"$app" &
pid=$!
for _ in $(seq 1 150); do
  xdotool search --onlyvisible --name '^Swaylet charm$' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
again=$(drawn_pixels swaylet-restarted)
if (( again < 300 )); then
  echo "nothing was drawn at the second start: $again pixels changed"
  exit 1
fi
if grep -qE 'librsvg|libxml2' "/proc/$pid/maps"; then
  echo "the SVG drawing's libraries are loaded in the program"
  exit 1
fi
echo "swaylet started: $changed pixels drawn, second launch handed over, restarted from the kept picture"
