#!/usr/bin/env bash
# Builds the demo for a web page into build-web/: index.html, the page's
# scripts, velmora.js and velmora.wasm (the engine and the demo compiled by
# Emscripten), the song player (libopenmpt from the npm package chiptune3)
# and data.pak (made by the desktop build in build/). Installs what it needs
# first (scripts/packages-web.txt). With --serve [PORT] it then serves
# build-web/ on 127.0.0.1 (default port 8080) and prints the address.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
serve=0
port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    --serve)
      serve=1
      if [ $# -gt 1 ] && [[ "$2" =~ ^[0-9]+$ ]]; then port="$2"; shift; fi
      ;;
    -h|--help)
      echo "usage: scripts/web.sh [--serve [PORT]]"
      exit 0
      ;;
    *)
      echo "web.sh: unknown argument $1 (usage: scripts/web.sh [--serve [PORT]])" >&2
      exit 2
      ;;
  esac
  shift
done

"$root/scripts/deps.sh" "$root/scripts/packages-web.txt"
# npm comes with Node; only a machine without it gets Debian's.
if ! command -v npm >/dev/null 2>&1; then "$root/scripts/deps.sh" "$root/scripts/packages-web-npm.txt"; fi
# Debian's emcc runs its JavaScript tools with the node on the PATH; when
# that is not Debian's own, it finds Debian's acorn only through NODE_PATH.
acorn_dir="$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/acorn$' || true)"
if [ -n "$acorn_dir" ]; then export NODE_PATH="$(dirname "$acorn_dir")${NODE_PATH:+:$NODE_PATH}"; fi

# data.pak from the desktop build (its content generators run natively).
"$root/scripts/deps.sh"
if [ ! -f "$root/build/CMakeCache.txt" ]; then cmake -S "$root" -B "$root/build" >/dev/null; fi
cmake --build "$root/build" --target pak -j2 >/dev/null

work="$root/build/web"
out="$root/build-web"
mkdir -p "$work/npm" "$out"
# The song player from the npm registry, as the lock file pins it.
cp "$root/web/package.json" "$root/web/package-lock.json" "$work/npm/"
(cd "$work/npm" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
emcmake cmake -S "$root/web" -B "$work/obj" "${launcher[@]}" >/dev/null
cmake --build "$work/obj" -j2 >/dev/null

cp "$root/web/index.html" "$root/web/page.js" "$root/web/openmpt.js" "$root/web/song.worklet.js" "$out/"
cp "$work/obj/velmora.js" "$work/obj/velmora.wasm" "$out/"
cp "$work/npm/node_modules/chiptune3/libopenmpt.worklet.js" "$out/"
cp "$work/npm/node_modules/chiptune3/LICENSE" "$out/chiptune3-LICENSE.txt"
cp "$root/build/data.pak" "$out/"
echo "web.sh: built $out ($(du -sh "$out" | cut -f1))"

if [ "$serve" = 1 ]; then
  echo "Serving the demo at http://127.0.0.1:$port/ (Ctrl+C stops)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$out"
fi
