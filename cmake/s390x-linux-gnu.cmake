# Cross-compiling for Linux on 64-bit IBM Z processors, big-endian (Debian:
# the package g++-s390x-linux-gnu; qemu-user to run the program). Use:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake

set(CMAKE_SYSTEM_PROCESSOR s390x)
set(_ry_triple s390x-linux-gnu)
set(_ry_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
