#!/usr/bin/env bash
# Builds a Release tree in build-release/ laid out as Debian's games are (the
# demo in /usr/games, its data in /usr/share/games/velmora) and writes the
# Debian package build/velmora_<version>_<arch>.deb with CPack; then runs
# lintian on it. Install it with: sudo apt install ./build/velmora_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh" "$root/scripts/packages-package.txt"
release="$root/build-release"
# Debian's hardening and optimisation flags, as its own packages are built.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS) -DNDEBUG"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) -DNDEBUG"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$root" -B "$release" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVELMORA_GAMES_LAYOUT=ON \
  -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELEASE="$cflags" -DCMAKE_CXX_FLAGS_RELEASE="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$release" -j"$(nproc)"
mkdir -p "$root/build"
(cd "$release" && cpack -G DEB -B "$release/package" >/dev/null)
version="$(sed -n 's/^#define VELMORA_VERSION "\(.*\)"$/\1/p' "$release/generated/velmora_version.h")"
deb="velmora_${version}_$(dpkg --print-architecture).deb"
cp "$release/package/$deb" "$root/build/$deb"
echo "Package: $root/build/$deb"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$root/dist/velmora.desktop"
fi
lintian --tag-display-limit 0 "$root/build/$deb" || {
  echo "lintian reported errors" >&2
  exit 1
}
