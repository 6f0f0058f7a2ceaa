# Cross-compiling for Linux on 32-bit ARM processors (Debian: the package
# g++-arm-linux-gnueabihf; qemu-user to run the tests). Use:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake

set(CMAKE_SYSTEM_PROCESSOR arm)
set(_ry_triple arm-linux-gnueabihf)
set(_ry_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
