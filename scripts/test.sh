#!/usr/bin/env bash
# Builds everything and runs every test (CTest), headless: GL tests run on
# Mesa under a virtual X display when no display is set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
# The web page (build-web/) for the page tests: Emscripten, Chromium, npm.
"$root/scripts/web.sh"
cd "$root/build"
run=(ctest --output-on-failure -j"$(nproc)")
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"
else
  # No display and no Xvfb: SDL's offscreen driver (Mesa EGL) still gives GL.
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export SDL_VIDEODRIVER=offscreen; fi
  "${run[@]}"
fi
