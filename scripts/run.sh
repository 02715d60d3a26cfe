#!/usr/bin/env bash
# Starts Swaylet from a built tree.
set -euo pipefail
build_dir="${1:-build}"
app="$build_dir/apps/desktop/swaylet"
if [[ ! -x "$app" ]]; then
  echo "[swaylet] the desktop application is not part of this build yet; the libraries and their tests are" >&2
  exit 1
fi
exec "$app" "${@:2}"
