# shellcheck shell=bash
# Shell functions the test scripts share; source it: . tools/lib.sh

# log TEXT...: a line of the stage's report. elapsed: the seconds since the
# script sourced this file, as "12s".
lib_started=$SECONDS
log() { printf '%s\n' "$*"; }
elapsed() { printf '%ds' $((SECONDS - lib_started)); }

# leak_sanitizer_works COMPILER [FLAGS...]: whether LeakSanitizer reports a
# leak here. It needs the tracer it starts at exit, which some systems forbid
# (ptrace refused in some containers). Prints why when it does not work.
leak_sanitizer_works() {
  local dir status=0
  dir=$(mktemp -d "${TMPDIR:-/tmp}/ry-lsan.XXXXXX")
  printf '#include <cstdlib>\nvoid* kept;\nint main() { kept = std::malloc(7); kept = nullptr; return 0; }\n' \
    >"$dir/probe.cpp"
  "$@" -fsanitize=address -O0 -g "$dir/probe.cpp" -o "$dir/probe"
  if ASAN_OPTIONS=detect_leaks=1 "$dir/probe" >"$dir/probe.out" 2>&1 ||
    ! grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$dir/probe.out"; then
    sed 's/^/  /' "$dir/probe.out"
    status=1
  fi
  rm -rf "$dir"
  return "$status"
}

# build_gtest TOOLCHAIN BUILD_DIR JOBS: GoogleTest built from Debian's
# sources for the target of the CMake toolchain file TOOLCHAIN, in BUILD_DIR,
# and installed in BUILD_DIR-prefix (its package config is then in
# BUILD_DIR-prefix/lib/cmake/GTest); once, kept for later runs.
build_gtest() {
  local toolchain=$1 build=$2 jobs=$3
  local prefix=$build-prefix
  [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S /usr/src/googletest -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  cmake --install "$build" >/dev/null
}
