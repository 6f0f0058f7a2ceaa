# Cross-compiling for Linux on 32-bit x86 processors (Debian: the package
# g++-i686-linux-gnu; qemu-user to run the tests). Use:
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake

set(CMAKE_SYSTEM_PROCESSOR i686)
set(_ry_triple i686-linux-gnu)
set(_ry_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
