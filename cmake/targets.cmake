# How every target of the project is compiled and linked.

option(RY_WERROR "Treat compiler warnings as errors (the test command turns it on)" OFF)

# ry_target_warnings(<target> [STRICT]): the warnings every target is built
# with; STRICT adds those the program's own code is held to as well.
function(ry_target_warnings target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STRICT" "" "")
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(arg_STRICT)
    target_compile_options(${target} PRIVATE -Wshadow -Wconversion)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # The same checks as GCC's -Wconversion, which leaves out changes of
      # sign in C++.
      target_compile_options(${target} PRIVATE -Wno-sign-conversion)
    endif()
  endif()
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
