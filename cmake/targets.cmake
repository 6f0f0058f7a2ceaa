# How every target of the project is compiled and linked.

option(RY_WERROR "Treat compiler warnings as errors (the test command turns it on)" OFF)

# ry_target_warnings(<target>): the warnings every target of the tree, the
# tests, benchmarks and fuzzers included, is built with. Clang's
# -Wconversion also reports changes of sign; GCC's leaves them out in C++.
function(ry_target_warnings target)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
  if(RY_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# ry_target_static_runtime(<target>): the C++ runtime linked into the
# executable, so that it starts as fast as a C program and needs no
# libstdc++ of a particular version.
function(ry_target_static_runtime target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# On 32-bit systems file sizes and offsets, and times, are 64 bits wide as
# on 64-bit ones: a library of 2 GiB or more opens and is read to its end,
# and a file dated after January 2038 is an ordinary file. glibc gives
# 64-bit times since 2.34 when asked for both; mingw-w64 when asked for the
# C runtime's 64-bit time functions (there since Visual C++ 2005).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ry_wide_definitions _FILE_OFFSET_BITS=64)
  if(WIN32)
    list(APPEND ry_wide_definitions __MINGW_USE_VC2005_COMPAT)
  else()
    list(APPEND ry_wide_definitions _TIME_BITS=64)
  endif()
  add_compile_definitions(${ry_wide_definitions})
  include(CheckCXXSourceCompiles)
  list(TRANSFORM ry_wide_definitions PREPEND -D OUTPUT_VARIABLE CMAKE_REQUIRED_DEFINITIONS)
  check_cxx_source_compiles("
    #include <sys/types.h>
    #include <ctime>
    static_assert(sizeof(off_t) == 8 && sizeof(std::time_t) == 8);
    int main() { return 0; }" RY_HAVE_64_BIT_FILES_AND_TIMES)
  unset(CMAKE_REQUIRED_DEFINITIONS)
  if(NOT RY_HAVE_64_BIT_FILES_AND_TIMES)
    message(WARNING "This C library has no 64-bit file offsets or times on ${CMAKE_SYSTEM_PROCESSOR}:"
                    " libraries of 2 GiB or more and files dated after 2038 will fail")
  endif()
endif()
