#!/usr/bin/env bash
# Cross-builds Qt 5.15.8 (qtbase, qtsvg) for 64-bit Windows from Debian's
# sources into $1: shared DLLs (the LGPL's simple way), Windows' own TLS
# (Schannel), so no OpenSSL ships. The host tools (qmake, moc, rcc, uic) come
# out as Linux programs.
set -euo pipefail
. "$(dirname "$0")/common.sh"
prefix=$1
work=$NETVANE_WIN_CACHE/work/qt
win_compiler_path

# Schannel's libraries are named Secur32/Crypt32 in Qt's project files but
# libsecur32.a/libcrypt32.a in mingw-w64: on a case-sensitive file system
# the linker needs these spellings too.
libfix=$work/libfix
mkdir -p "$libfix"
ln -sfn /usr/$NETVANE_WIN_TRIPLE/lib/libsecur32.a "$libfix/libSecur32.a"
ln -sfn /usr/$NETVANE_WIN_TRIPLE/lib/libcrypt32.a "$libfix/libCrypt32.a"

win_unpack qtbase-opensource-src "$work/qtbase"
win_unpack qtsvg-opensource-src "$work/qtsvg"

cd "$work/qtbase"
# -no-feature-tabletevent: Debian's tarball lacks wintab.h.
# -no-sql-sqlite: and the bundled SQLite; Netvane uses no Qt SQL.
./configure -prefix "$prefix" -opensource -confirm-license \
    -xplatform win32-g++ -device-option CROSS_COMPILE=$NETVANE_WIN_TRIPLE- \
    -release -shared -strip -nomake examples -nomake tests \
    -no-opengl -no-dbus -schannel -no-openssl \
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -no-icu \
    -no-feature-tabletevent -no-sql-sqlite -L "$libfix"
make -j"$NETVANE_WIN_JOBS"
make install

cd "$work/qtsvg"
"$prefix/bin/qmake"
make -j"$NETVANE_WIN_JOBS"
make install

# The licence texts travel with the DLLs.
mkdir -p "$prefix/licenses"
cp "$work/qtbase/LICENSE.LGPL3" "$work/qtbase/LICENSE.GPL2" "$work/qtbase/LICENSE.GPL3" \
    "$work/qtbase/LICENSE.GPL3-EXCEPT" "$prefix/licenses/" 2>/dev/null || true
cp "$work/qtbase/debian/copyright" "$prefix/licenses/qtbase-copyright"
cp "$work/qtsvg/debian/copyright" "$prefix/licenses/qtsvg-copyright"
rm -rf "$work"
