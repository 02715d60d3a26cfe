#!/usr/bin/env bash
# Installs what Swaylet needs on Debian 12: to build and run it, and with
# --test the tools of its tests too.
# Idempotent: does nothing when every package is already there.
#   install-deps.sh [--test]
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Building and running.
debian_packages=(
  # toolchain (CMake's configure reads GoogleTest's packages too)
  build-essential cmake ninja-build pkg-config git
  libfmt-dev libgtest-dev libgmock-dev
  # plain-logic libraries
  rapidjson-dev libsodium-dev libpng-dev libwebp-dev librsvg2-dev libcairo2-dev libxml2-dev
  # desktop
  libgtk-3-dev libx11-dev libxi-dev libxrandr-dev libxext-dev libwebkit2gtk-4.1-dev
  libayatana-appindicator3-dev libkeybinder-3.0-dev libnotify-dev
  libcurl4-openssl-dev libpulse-dev
  # fonts of the bubble and share cards: Tamil (Noto Sans Tamil) and colour emoji
  fonts-noto-core fonts-noto-color-emoji
)

# The tests, benchmarks, fuzz targets and formatting.
test_packages=(
  clang-format libbenchmark-dev
  # libFuzzer runtime for `make fuzz`
  libclang-rt-14-dev
  # browser tests
  chromium
  # desktop tests: virtual display, compositor, session bus, sound server, screenshots, clipboard
  xvfb xcompmgr x11-utils x11-xserver-utils xdotool dbus dbus-x11 pulseaudio pulseaudio-utils
  imagemagick xclip
  # desktop tests under window managers, in a Wayland session, and the side-by-side idle figures
  openbox metacity xfwm4 weston xwayland oneko strace
  # servers for network tests
  python3
)

case "${1:-}" in
  --test) debian_packages+=("${test_packages[@]}") ;;
  "") ;;
  *)
    echo "[swaylet] usage: install-deps.sh [--test]" >&2
    exit 2
    ;;
esac

missing=()
for pkg in "${debian_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

# Node.js may come from elsewhere than Debian (a newer one is often preinstalled);
# without one, Debian's own (18 on Debian 12) is installed.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]} > 0)); then
  echo "[swaylet] installing Debian packages: ${missing[*]}" >&2
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The oldest Node.js the web interface's tools and tests run on, as its
# package.json's "engines" says.
web_dir="$repo_root/apps/desktop/web"
oldest_node=$(sed -n 's/^ *"node": *">=\([0-9][0-9]*\)".*/\1/p' "$web_dir/package.json")
if [[ ! $oldest_node =~ ^[0-9]+$ ]]; then
  echo "[swaylet] $web_dir/package.json names no oldest Node.js (\"engines\": {\"node\": \">=N\"})" >&2
  exit 1
fi
node_version=$(node --version 2>/dev/null || true)
node_major=${node_version#v}
node_major=${node_major%%.*}
if [[ ! $node_major =~ ^[0-9]+$ ]]; then
  echo "[swaylet] Node.js at $(command -v node) does not say its version: Swaylet needs Node.js $oldest_node or newer" >&2
  exit 1
fi
if ((node_major < oldest_node)); then
  echo "[swaylet] Node.js $node_version at $(command -v node) is too old: Swaylet needs Node.js $oldest_node or newer" >&2
  exit 1
fi
echo "[swaylet] Node.js $node_version at $(command -v node): new enough (Swaylet needs $oldest_node or newer)" >&2

# Web packages, from the committed lock file, only when it changed since the last install.
if [[ -f "$web_dir/package-lock.json" ]]; then
  stamp="$web_dir/node_modules/.swaylet-lock-stamp"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$web_dir/package-lock.json" "$stamp"; then
    echo "[swaylet] installing web packages" >&2
    (cd "$web_dir" && npm ci --no-audit --no-fund)
    cp "$web_dir/package-lock.json" "$stamp"
  fi
fi
