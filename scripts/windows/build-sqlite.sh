#!/usr/bin/env bash
# Cross-builds SQLite from Debian's sqlite3 source into $1 as a static
# library (public domain, so nothing to ship beside it), with the
# SQLite::SQLite3 target CMake's FindSQLite3 expects.
set -euo pipefail
. "$(dirname "$0")/common.sh"
prefix=$1
work=$NETVANE_WIN_CACHE/work/sqlite
win_compiler_path
win_unpack sqlite3 "$work/src"
mkdir -p "$work/build"
cd "$work/build"
# The amalgamation (sqlite3.c) is generated on the build machine with tclsh.
"$work/src/configure" --host=$NETVANE_WIN_TRIPLE --prefix="$prefix" \
    --disable-shared --enable-static --disable-tcl --disable-readline \
    --enable-threadsafe >/dev/null
# mksourceid, a build-machine tool, is missing from sqlite3.h's prerequisites.
make mksourceid >/dev/null
make -j"$NETVANE_WIN_JOBS" sqlite3.c >/dev/null
$NETVANE_WIN_TRIPLE-gcc -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_DQS=0 -c sqlite3.c -o sqlite3.o
mkdir -p "$prefix/lib" "$prefix/include"
rm -f "$prefix/lib/libsqlite3.a"
$NETVANE_WIN_TRIPLE-ar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
cp sqlite3.h "$work/src/src/sqlite3ext.h" "$prefix/include/"
rm -rf "$work"
