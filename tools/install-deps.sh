#!/usr/bin/env bash
# Installs what building and testing need, where it is missing. As root it
# uses apt-get; otherwise it names the Debian packages to install and fails.
# Usage: tools/install-deps.sh [build|test] [COMMAND=PACKAGE ...]
#   each COMMAND=PACKAGE installs PACKAGE when COMMAND is not on the PATH.
set -euo pipefail
need=(cmake g++ make)
if [ "${1:-build}" = test ]; then
  need+=(libgtest-dev tmux strace clang libclang-rt-14-dev)
fi
shift || true
for pair in "$@"; do
  need+=("$pair")
done

missing=()
for pkg in "${need[@]}"; do
  case "$pkg" in
    *=*) command -v "${pkg%%=*}" >/dev/null 2>&1 || missing+=("${pkg#*=}") ;;
    libgtest-dev) [ -f /usr/include/gtest/gtest.h ] || missing+=("$pkg") ;;
    lib*) dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg") ;;
    *) command -v "$pkg" >/dev/null 2>&1 || missing+=("$pkg") ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Missing: ${missing[*]}" >&2
  echo "Install them first, for example: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
