# What the toolchain files for Linux on other processors share; each sets
# CMAKE_SYSTEM_PROCESSOR, _ry_triple (the Debian cross compiler's prefix)
# and _ry_qemu (the user-mode emulator of that processor), then includes
# this file.

set(CMAKE_SYSTEM_NAME Linux)

find_program(_ry_cross_cxx NAMES ${_ry_triple}-g++ REQUIRED)
find_program(_ry_cross_cc NAMES ${_ry_triple}-gcc REQUIRED)
set(CMAKE_CXX_COMPILER ${_ry_cross_cxx})
set(CMAKE_C_COMPILER ${_ry_cross_cc})

# Libraries and headers of the target only; programs of the build machine.
# CMAKE_PREFIX_PATH (e.g. a GoogleTest built for the target) is searched too.
set(CMAKE_FIND_ROOT_PATH /usr/${_ry_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests built for the target run under qemu-user where it is installed,
# called by name: nothing is registered with the kernel. -L points it at the
# target's C library for the programs that load it.
find_program(_ry_qemu_path NAMES ${_ry_qemu} ${_ry_qemu}-static NO_CMAKE_FIND_ROOT_PATH)
if(_ry_qemu_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_ry_qemu_path} -L /usr/${_ry_triple})
endif()
