#!/usr/bin/env bash
# Builds the demo and plays it from build/ (where data.pak and data/ are).
# Without a display it renders the demo to build/velmora.mp4 instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
cd "$root/build"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./velmora "$@"
fi
"$root/scripts/deps.sh" "$root/scripts/packages-video.txt"
echo "No display: rendering the demo to $root/build/velmora.mp4"
./velmora --capture "$root/build/capture" --fps 30 --video "$root/build/velmora.mp4" "$@"
echo "Done: $root/build/velmora.mp4"
