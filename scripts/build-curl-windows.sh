#!/usr/bin/env bash
# Builds libcurl for the Windows programs with MinGW-w64 and Schannel (TLS and certificates from
# Windows itself), from Debian's own source package of curl, fetched with a private list of
# sources so that the machine's apt setup is left as it is. IMAP and IMAPS are built in,
# statically, and HTTP with them: Debian's patched pingpong.c (IMAP's reader) calls a function of
# http.c. The result is kept in a cache folder and built again only when it is missing.
# Prints the folder that holds include/ and lib/.
set -euo pipefail

cache="${VANTREL_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantrel}"
prefix="$cache/curl-mingw-w64"
if [[ -f "$prefix/lib/libcurl.a" && -f "$prefix/built-from" ]]; then
  echo "$prefix"
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/apt/lists/partial" "$work/apt/cache" "$work/src"
cat >"$work/apt/sources.list" <<'LIST'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" -qq update >&2
(cd "$work/src" && apt-get "${apt_options[@]}" -qq source --download-only curl >&2)
dsc="$(ls "$work/src"/curl_*.dsc)"
(cd "$work/src" && dpkg-source -x "$(basename "$dsc")" curl >&2)

cd "$work/src/curl"
./configure --disable-dependency-tracking --host=x86_64-w64-mingw32 --prefix="$prefix" --with-schannel --without-openssl \
  --without-gnutls --disable-shared --enable-static --disable-dict --disable-file --disable-ftp \
  --disable-gopher --disable-ldap --disable-ldaps --disable-mqtt --disable-pop3 \
  --disable-rtsp --disable-smb --disable-smtp --disable-telnet --disable-tftp --disable-manual \
  --disable-ntlm --disable-docs --disable-proxy --without-libpsl --without-brotli --without-zstd \
  --without-zlib --without-nghttp2 --without-libidn2 --without-librtmp --without-libssh2 >&2
make -C lib -j"$(nproc)" >&2
rm -rf "$prefix"
make -C lib install >&2
make -C include install >&2
basename "$dsc" >"$prefix/built-from"
echo "$prefix"
