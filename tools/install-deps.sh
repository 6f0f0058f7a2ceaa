#!/usr/bin/env bash
# Installs what building and testing need, where it is missing. As root it
# uses apt-get; otherwise it names the Debian packages to install and fails.
# Usage: tools/install-deps.sh [build|test|windows|cross] [COMMAND=PACKAGE ...]
#   build:   the compiler and CMake;
#   test:    also GoogleTest, Google Benchmark and the tools the test stages run;
#   windows: also the mingw-w64 cross-compiler and GoogleTest's sources;
#   cross:   also the cross-compilers for Linux on ARM (64- and 32-bit),
#            32-bit x86 and s390x, the one for 32-bit Windows, GoogleTest's
#            sources and qemu-user (which registers nothing with the kernel);
#   each COMMAND=PACKAGE installs PACKAGE when COMMAND is not on the PATH.
# Packages come without the ones they merely recommend; apt-get's output
# goes to a log file that is shown only when it fails.
set -euo pipefail
need=(cmake g++ make)
case "${1:-build}" in
  build) ;;
  # useradd makes the second account of the system tests; prlimit and
  # setpriv run the program under limits and as another user; setfacl gives
  # that account entries in access lists; the Debug stage runs the tests on
  # an older processor under qemu-x86_64.
  test) need+=(libgtest-dev libbenchmark-dev tmux strace clang libclang-rt-14-dev useradd=passwd
               prlimit=util-linux setpriv=util-linux setfacl=acl clang-tidy qemu-x86_64=qemu-user) ;;
  windows)
    need+=(libgtest-dev)
    command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 ||
      need+=(x86_64-w64-mingw32-g++-posix=g++-mingw-w64-x86-64-posix)
    ;;
  cross)
    need+=(libgtest-dev
      aarch64-linux-gnu-g++=g++-aarch64-linux-gnu
      arm-linux-gnueabihf-g++=g++-arm-linux-gnueabihf
      i686-linux-gnu-g++=g++-i686-linux-gnu
      s390x-linux-gnu-g++=g++-s390x-linux-gnu
      i686-w64-mingw32-g++-posix=g++-mingw-w64-i686-posix
      qemu-aarch64=qemu-user)
    ;;
  *)
    echo "usage: $0 [build|test|windows|cross] [COMMAND=PACKAGE ...]" >&2
    exit 2
    ;;
esac
shift || true
for pair in "$@"; do
  need+=("$pair")
done

missing=()
for pkg in "${need[@]}"; do
  case "$pkg" in
    *=*) command -v "${pkg%%=*}" >/dev/null 2>&1 || missing+=("${pkg#*=}") ;;
    libgtest-dev)
      [ -f /usr/include/gtest/gtest.h ] && [ -f /usr/src/googletest/CMakeLists.txt ] ||
        missing+=("$pkg")
      ;;
    lib*) dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg") ;;
    *) command -v "$pkg" >/dev/null 2>&1 || missing+=("$pkg") ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  # apt's own output goes to a log, shown only when it fails.
  log=$(mktemp "${TMPDIR:-/tmp}/ry-fg20-apt.XXXXXX")
  echo "Installing: ${missing[*]} (apt-get's output in $log)"
  export DEBIAN_FRONTEND=noninteractive
  if ! {
    apt-get -o DPkg::Lock::Timeout=300 update -q &&
      apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
  } >"$log" 2>&1; then
    cat "$log" >&2
    echo "apt-get could not install: ${missing[*]} (its output above, also in $log)" >&2
    exit 1
  fi
else
  echo "Missing: ${missing[*]}" >&2
  echo "Install them first, for example: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
