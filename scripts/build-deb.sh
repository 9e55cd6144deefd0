#!/usr/bin/env bash
# Builds the programs and makes the Debian package of them with CPack:
# build/deb/vantrel_<version>-<revision>_<arch>.deb, whose path is the last line printed.
# With a build folder as argument (one that CMake has set up, e.g. by ./test), the package is
# made from that build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build/deb}")
if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/install-deps.sh --deb
  # Debian's own flags for a package: hardened, with the build folder's path left out.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
fi
ninja -C "$build" -j2 --quiet
rm -f "$build"/vantrel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
shopt -s nullglob
debs=("$build"/vantrel_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "build-deb.sh: cpack made ${#debs[@]} packages in $build" >&2; exit 1; }
echo "${debs[0]}"
