#!/usr/bin/env bash
# Cross-builds libcurl from Debian's curl source into $1 as a static library
# with Windows' own TLS (Schannel): speedtest.exe then runs on its own,
# copied out to a temporary folder, with no DLL beside it. HTTP(S) only, the
# one protocol the engine speaks.
set -euo pipefail
. "$(dirname "$0")/common.sh"
prefix=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$NETVANE_WIN_CACHE/work/curl
win_unpack curl "$work/src"
cmake -S "$work/src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
cmake --build "$work/build" -j "$NETVANE_WIN_JOBS"
cmake --install "$work/build"
mkdir -p "$prefix/licenses"
cp "$work/src/COPYING" "$prefix/licenses/curl-COPYING"
rm -rf "$work"
