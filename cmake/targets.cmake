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
