#!/usr/bin/env bash
# Fails when an include in src/ runs upward through the layers, written
# "..." or <...> (src is an include directory of the build, so both reach a
# file of the tree):
# base < platform < console, scan, board < channels < bulletin, store, screens
# < driver < main.cpp. Folders of one rank stand side by side and do not
# include each other, except that bulletin reads the counter file through
# store.
# Also fails on a test of the processor or the operating system (such as
# `#if defined(__x86_64__)` or `#ifdef _WIN32`) outside src/platform/: those
# choices belong to platform/ and the build.
# Needs only bash, grep and awk.
set -euo pipefail
cd "$(dirname "$0")/.."
system_macros='__x86_64__|__amd64__|__i386__|__aarch64__|__arm__|__ARM_NEON|__ARM_NEON__|_M_X64|_M_AMD64|_M_IX86|_M_ARM|_M_ARM64|__SSE2__|__AVX2__|__AVX512[A-Z]*__|_WIN32|_WIN64|__CYGWIN__|__MINGW32__|__linux__|__gnu_linux__|__APPLE__|__MACH__|__unix__|__FreeBSD__|__NetBSD__|__OpenBSD__|_MSC_VER'
if grep -rHnE "^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)\b.*\b($system_macros)\b" src |
  grep -v '^src/platform/'; then
  echo "check-layers: a processor or system test outside src/platform/ (move it there or into the build)" >&2
  exit 1
fi
grep -rHn '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' src |
  awk '
    function layer(path) {
      if (path == "src/main.cpp" || path == "main.cpp") return "main"
      sub(/^src\//, "", path)
      sub(/\/.*/, "", path)
      return path
    }
    BEGIN {
      rank["base"] = 0; rank["platform"] = 1
      rank["console"] = 2; rank["scan"] = 2; rank["board"] = 2; rank["channels"] = 3
      rank["bulletin"] = 4; rank["store"] = 4; rank["screens"] = 4
      rank["driver"] = 5; rank["main"] = 6
      bad = 0
    }
    {
      split($0, part, ":")
      file = part[1]
      target = $0
      sub(/^[^#]*#[[:space:]]*include[[:space:]]*/, "", target)
      angle = substr(target, 1, 1) == "<"
      target = substr(target, 2)
      sub(/[">].*$/, "", target)
      from = layer(file)
      to = layer("src/" target)
      if (!(from in rank)) { printf "%s: not in any layer\n", file; bad = 1; next }
      # <...> of no folder of the tree: a header of the system or a library.
      if (angle && (target !~ /\// || !(to in rank))) next
      # A file of the same directory (or a relative include) stays in its layer.
      if (target !~ /\//) to = from
      if (!(to in rank)) { printf "%s:%s: includes \"%s\" of no layer\n", file, part[2], target; bad = 1; next }
      if (from == "bulletin" && to == "store") next
      if (rank[to] > rank[from] || (rank[to] == rank[from] && to != from)) {
        printf "%s:%s: %s includes %s (\"%s\")\n", file, part[2], from, to, target
        bad = 1
      }
    }
    END { exit bad }
  ' || { echo "check-layers: an include runs against the layers" >&2; exit 1; }
