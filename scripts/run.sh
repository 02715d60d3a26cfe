#!/usr/bin/env bash
# Starts Swaylet from a built tree.
set -euo pipefail
build_dir="${1:-build}"
app="$build_dir/apps/desktop/swaylet"
if [[ -z "${DISPLAY:-}" ]]; then
  echo "[swaylet] no display: Swaylet needs an X11 desktop (or XWayland); set DISPLAY and try again" >&2
  exit 1
fi
exec "$app" "${@:2}"
