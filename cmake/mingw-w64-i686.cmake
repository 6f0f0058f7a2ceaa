# Cross-compiling for 32-bit Windows with mingw-w64 (Debian: the packages
# g++-mingw-w64-i686-posix or mingw-w64). Use:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake

set(CMAKE_SYSTEM_PROCESSOR x86)
set(_ry_mingw i686-w64-mingw32)
set(_ry_wine_names wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
