# Cross-compiles for 64-bit Windows with mingw-w64's posix-thread compilers (std::thread and
# std::mutex need them in GCC 12). Dependencies come from the cache that
# scripts/windows/build-deps.sh fills; pass its folder as CORVANEL_WINDOWS_CACHE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)

if(NOT CORVANEL_WINDOWS_CACHE)
    if(DEFINED ENV{CORVANEL_WINDOWS_CACHE})
        set(CORVANEL_WINDOWS_CACHE "$ENV{CORVANEL_WINDOWS_CACHE}")
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(CORVANEL_WINDOWS_CACHE "$ENV{XDG_CACHE_HOME}/corvanel-windows")
    else()
        set(CORVANEL_WINDOWS_CACHE "$ENV{HOME}/.cache/corvanel-windows")
    endif()
endif()
# Try-compile projects see only what is forwarded.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANEL_WINDOWS_CACHE)

set(CMAKE_FIND_ROOT_PATH
    "${CORVANEL_WINDOWS_CACHE}/qt"
    "${CORVANEL_WINDOWS_CACHE}/deps"
    /usr/${_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# There is no mingw pkg-config wrapper: point pkg-config at the Windows .pc files only.
set(ENV{PKG_CONFIG_LIBDIR}
    "${CORVANEL_WINDOWS_CACHE}/deps/lib/pkgconfig:${CORVANEL_WINDOWS_CACHE}/deps/share/pkgconfig:/usr/${_triplet}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")

# CTest runs the Windows tests under Wine through this wrapper (DLL search path, prefix).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run")
