# What the toolchain files for Windows share; each sets
# CMAKE_SYSTEM_PROCESSOR, _ry_mingw (the mingw-w64 compiler's prefix) and
# _ry_wine_names (the wine programs that run its programs, best first), then
# includes this file. The programs come out linked statically: a .exe that
# needs no DLL of the compiler beside it.

set(CMAKE_SYSTEM_NAME Windows)

# The POSIX thread model when it is there (std::thread and std::mutex work
# with it), else whatever the plain names lead to.
find_program(_ry_mingw_cxx NAMES ${_ry_mingw}-g++-posix ${_ry_mingw}-g++ REQUIRED)
find_program(_ry_mingw_cc NAMES ${_ry_mingw}-gcc-posix ${_ry_mingw}-gcc REQUIRED)
find_program(_ry_mingw_windres NAMES ${_ry_mingw}-windres)
set(CMAKE_CXX_COMPILER ${_ry_mingw_cxx})
set(CMAKE_C_COMPILER ${_ry_mingw_cc})
if(_ry_mingw_windres)
  set(CMAKE_RC_COMPILER ${_ry_mingw_windres})
endif()

# Libraries and headers of the target only; programs of the build machine.
# CMAKE_PREFIX_PATH (e.g. a GoogleTest built for the target) is searched too.
set(CMAKE_FIND_ROOT_PATH /usr/${_ry_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests built for Windows run under wine where it is installed.
find_program(_ry_wine NAMES ${_ry_wine_names} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(_ry_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_ry_wine})
endif()
