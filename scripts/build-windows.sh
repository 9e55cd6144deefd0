#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64 into build/windows/ (vantrel-cli.exe, the test
# suites, the installer and the zip). Extra arguments go to ninja, e.g. a target name.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_APP=OFF -DVANTREL_WERROR=ON >/dev/null
ninja -C build/windows -j2 "$@"
