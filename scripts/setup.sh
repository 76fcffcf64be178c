#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks (when run as root) and configures and builds
# the project from scratch into build/ (or $ORV_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

# apitrace: the benchmark counts the plugin's GL calls per frame with it.
# ffmpeg: ffhost reads and writes video with it, and the test suite makes a round trip
# (about 90 packages without the recommended ones).
# libglfw3-dev, libimgui-dev: ffhost play's window and panel; xvfb and xauth: its tests run
# it on a virtual display.
packages=(cmake make g++ pkg-config libglew-dev libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0
          libgtest-dev libstb-dev binutils apitrace ffmpeg libglfw3-dev libimgui-dev xvfb xauth)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "Missing Debian packages (run as root to install them): ${missing[*]}" >&2
    exit 1
  fi
fi

build="${ORV_BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
