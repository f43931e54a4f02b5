# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads).
# scripts/windows-build passes the folders of the cross-built toolkit in
# NETVANE_WINDOWS_PREFIXES; only they and the mingw-w64 sysroot are searched
# for libraries, headers and packages, never the build machine's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NETVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NETVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NETVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NETVANE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${NETVANE_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${NETVANE_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${NETVANE_MINGW_TRIPLE}-strip CACHE FILEPATH "")

# Carried into try_compile projects, which read the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NETVANE_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/${NETVANE_MINGW_TRIPLE} ${NETVANE_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
