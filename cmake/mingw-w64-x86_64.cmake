# Cross-compiling for 64-bit Windows with mingw-w64 (Debian: the packages
# g++-mingw-w64-x86-64-posix or mingw-w64). Use:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_ry_mingw x86_64-w64-mingw32)
set(_ry_wine_names wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
