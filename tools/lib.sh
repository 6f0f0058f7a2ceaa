# shellcheck shell=bash
# Shell functions the test scripts share; source it: . tools/lib.sh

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
