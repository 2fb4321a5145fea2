#!/usr/bin/env bash
# Frames per second of the demo's page in headless Chromium (SwiftShader's
# WebGL, software like the desktop's llvmpipe here) at 640 x 480, from one
# position in each scene with the animation running on at 30 fps of song
# time, each frame waited for; beside it the desktop's figure for the same
# scenes from bench_frame_time, measured in the same run on this machine.
# Needs scripts/web.sh to have built build-web/, and the desktop build.
#
#   bench/web_frame_rate.sh [FRAMES]      (default 120 frames a scene)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames="${1:-120}"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/build-web" >/dev/null 2>&1 &
server=$!
trap 'kill $server' EXIT
for _ in $(seq 50); do python3 -c "import socket; socket.create_connection(('127.0.0.1',$port))" 2>/dev/null && break; sleep 0.1; done
scenes=(logo present tunel diosa leech credits final)
positions=(1:16 4:16 11:32 16:32 21:32 26:32 32:18)
page="$(node "$root/tests/web/page_driver.mjs" "$root/build/web/npm/node_modules" "http://127.0.0.1:$port" \
        bench 640 480 "$frames" "${positions[@]}" | grep '^bench ')"
cd "$root/build"
desktop_run=(./bench/bench_frame_time 40)
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then desktop_run=(xvfb-run -a "${desktop_run[@]}"); fi
desktop="$("${desktop_run[@]}" 2>/dev/null | sed -n '/^640 x 480/,/^generated/p')"
printf '%-9s %-7s %10s %12s %8s\n' scene at page_fps desktop_fps ratio
for i in "${!scenes[@]}"; do
  p="$(echo "$page" | awk -v at="${positions[$i]}" '$2 == at {print $3}')"
  d="$(echo "$desktop" | awk -v s="${scenes[$i]}" '$1 == s {print $6}')"
  ratio="$(awk -v p="$p" -v d="$d" 'BEGIN { if (d > 0) printf "%.2f", p / d; else print "-" }')"
  printf '%-9s %-7s %10s %12s %8s\n' "${scenes[$i]}" "${positions[$i]}" "$p" "$d" "$ratio"
done
