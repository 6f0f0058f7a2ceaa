# Cross-compiling for Linux on 64-bit ARM processors (Debian: the package
# g++-aarch64-linux-gnu; qemu-user to run the tests). Use:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake

set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(_ry_triple aarch64-linux-gnu)
set(_ry_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
