#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64 into build/windows/: vantrel-cli.exe, the test
# suites, the installer vantrel-1.1-setup.exe and vantrel-1.1-windows-x64.zip. Extra
# arguments go to ninja, e.g. a target name.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# The window's drawing program runs on this machine (Qt for Linux); its pictures become the
# programs' icon.
cmake -S . -B build/windows/host -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_TESTS=OFF >/dev/null
ninja -C build/windows/host -j2 vantrel_draw_pictures
QT_QPA_PLATFORM=offscreen build/windows/host/src/app/vantrel_draw_pictures build/windows/pictures

# libcurl for the upload to an account, built once from Debian's source package and kept.
curl_prefix="$(scripts/build-curl-windows.sh)"

cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_APP=ON -DVANTREL_WERROR=ON -DVANTREL_BUILD_TESTS=ON \
  -DVANTREL_CURL_PREFIX="$curl_prefix" \
  -DVANTREL_PICTURES_DIR="$PWD/build/windows/pictures" >/dev/null
ninja -C build/windows -j2 "$@"
