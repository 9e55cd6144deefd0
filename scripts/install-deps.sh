#!/usr/bin/env bash
# Installs the Debian packages that are missing. With --run: only what building and running the
# programs needs; with --deb: that and what making the Debian package needs; without: also what
# the tests, the packages' checks, the Windows build and the benchmarks need.
set -euo pipefail

# Building and running the command line and the window.
packages=(
  cmake ninja-build g++ pkg-config
  libcli11-dev nlohmann-json3-dev libcurl4-openssl-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-urw-base35 fonts-dejavu-core
)
if [ "${1:-}" = "--deb" ]; then
  packages+=(dpkg-dev)
elif [ "${1:-}" != "--run" ]; then
  # The tests, the sanitizers and fuzzers, the window under Xvfb, the benchmarks, the Windows
  # build under Wine with its installer (and libcurl built for it from source), and the mail
  # client that reads the output.
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev clang-format
    xvfb xauth x11-apps x11-utils imagemagick xdotool openbox dbus dbus-bin at-spi2-core python3-pyatspi
    hyperfine time valgrind
    g++-mingw-w64-x86-64-posix mingw-w64-tools googletest wine64 wine nsis icoutils zip make xz-utils
    dovecot-core dovecot-imapd isync openssl pst-utils pff-tools
    dpkg-dev lintian desktop-file-utils appstream shared-mime-info man-db msitools wixl
  )
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
echo "Installing: ${missing[*]}" >&2
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
