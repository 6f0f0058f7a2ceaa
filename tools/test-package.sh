#!/usr/bin/env bash
# The Debian package: builds a Release program in build-pkg (tests off),
# makes the .deb with cpack, checks its control fields and contents, tries
# the program and the manual page from the unpacked package, and then, as
# root, installs it with dpkg -i, publishes a quote with the installed
# /usr/bin/ry-fg20 from a scratch copy of the installed sample board, reads
# the installed manual page with man, and removes the package again (also
# when a check failed). Not root: the dpkg -i part is skipped, with a note.
# Installs what is missing with apt-get when run as root, or names the
# Debian packages to install.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export LC_ALL=C  # byte-wise text checks: the board files are CP437
started=$SECONDS

tools/install-deps.sh build dpkg-shlibdeps=dpkg-dev groff=groff-base man=man-db gzip=gzip

version=$(sed -n 's/^project(ry-fg20 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "No project version found in CMakeLists.txt" >&2; exit 1; }

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...: runs the command, counts the result
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then
    echo "  ok   $what"
    passed=$((passed + 1))
  else
    echo "  FAIL $what"
    failed=$((failed + 1))
  fi
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ry-package.XXXXXX")
installed_here=no
finish() {
  local status=$?
  if [ "$installed_here" = yes ]; then
    echo "Removing the package (dpkg -r ry-fg20)"
    dpkg -r ry-fg20 >/dev/null 2>&1 || echo "  dpkg -r ry-fg20 failed" >&2
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap finish EXIT

echo "Building the program (build-pkg, Release, tests off)"
cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DRY_BUILD_TESTS=OFF >/dev/null
cmake --build build-pkg -j "$(nproc 2>/dev/null || echo 2)" --target ry-fg20 >/dev/null

echo "Making the package (cpack -G DEB)"
rm -f build-pkg/ry-fg20_*.deb
(cd build-pkg && cpack -G DEB >"$scratch/cpack.log" 2>&1) || {
  cat "$scratch/cpack.log" >&2
  echo "cpack failed" >&2
  exit 1
}
debs=(build-pkg/ry-fg20_"$version"_*.deb)
[ -f "${debs[0]}" ] || { cat "$scratch/cpack.log" >&2; echo "No build-pkg/ry-fg20_${version}_*.deb" >&2; exit 1; }
deb=$root/${debs[0]}
echo "Package: $deb"

field() { dpkg-deb -f "$deb" "$1"; }
has_entry() { dpkg-deb -c "$deb" | awk '{print $NF}' | grep -qx "$1"; }
contains() { grep -qF -- "$2" "$1"; }
empty() { [ ! -s "$1" ]; }
equals() { [ "$1" = "$2" ]; }

echo "The package's control fields:"
check "Package is ry-fg20" equals "$(field Package)" ry-fg20
check "Version is $version (the project's)" equals "$(field Version)" "$version"
check "Section is utils" equals "$(field Section)" utils
check "Maintainer is set" test -n "$(field Maintainer)"
check "Description is set" test -n "$(field Description)"
check "Depends names libc6 (from dpkg-shlibdeps)" contains <(field Depends) libc6
echo "The package's contents:"
for entry in ./usr/bin/ry-fg20 ./usr/share/man/man1/ry-fg20.1.gz \
  ./usr/share/doc/ry-fg20/README.md \
  ./usr/share/doc/ry-fg20/examples/board/RY-QUOTE.LIB \
  ./usr/share/doc/ry-fg20/examples/board/RY-QUOTE.CFG; do
  check "holds ${entry#.}" has_entry "$entry"
done

# try_tree DIR: the program, the sample board and the manual page under
# DIR/usr (DIR empty: the installed system).
try_tree() {
  local tree=$1
  local program=$tree/usr/bin/ry-fg20
  local sample=$tree/usr/share/doc/ry-fg20/examples/board
  local page=$tree/usr/share/man/man1/ry-fg20.1.gz
  local board
  board=$(mktemp -d "$scratch/board.XXXXXX")
  check "$program is executable" test -x "$program"
  check "$sample holds RY-QUOTE.LIB and RY-QUOTE.CFG" \
    test -f "$sample/RY-QUOTE.LIB" -a -f "$sample/RY-QUOTE.CFG"
  check "$page is there" test -f "$page"
  [ -x "$program" ] && [ -f "$sample/RY-QUOTE.LIB" ] && [ -f "$sample/RY-QUOTE.CFG" ] || return 0

  cp "$sample"/* "$board"/
  local first quotes line status=0
  first=$(head -n 1 "$board/RY-QUOTE.CFG" | tr -d '\r ')
  quotes=$(grep -c $'^\\^\r$' "$board/RY-QUOTE.LIB" || true)
  (cd "$board" && "$program" /N </dev/null >"$board/screen.out" 2>&1) || status=$?
  check "ry-fg20 /N on a copy of the sample board exits 0 (got $status)" equals "$status" 0
  check "it wrote QUOTE.ASC" test -s "$board/QUOTE.ASC"
  check "it wrote QUOTE.ANS, ending in byte 26 and CR LF" \
    equals "$(tail -c 3 "$board/QUOTE.ANS" 2>/dev/null | od -An -tx1 | tr -d ' \n')" 1a0d0a
  line=$(awk -v n="$first" '{ sub(/\r$/, "") } $0 == "^" { q++; next } q + 1 == n { print; exit }' "$board/RY-QUOTE.LIB")
  check "QUOTE.ASC holds quote $first's first line ($line)" contains "$board/QUOTE.ASC" "$line"
  check "the counter moved on from $first to $((first + 1))" \
    equals "$(head -n 1 "$board/RY-QUOTE.CFG" | tr -d '\r ')" "$((first + 1))"
  check "the sample board is examples/board, unchanged" \
    bash -c 'cmp "$1/RY-QUOTE.LIB" "$2/RY-QUOTE.LIB" && cmp "$1/RY-QUOTE.CFG" "$2/RY-QUOTE.CFG"' _ "$sample" "$root/examples/board"
  status=0
  (cd "$board" && "$program" /Q </dev/null >"$board/count.out" 2>&1) || status=$?
  check "ry-fg20 /Q exits 0 and counts the $quotes quotes" \
    equals "$status $(sed -n 2p "$board/RY-QUOTE.CFG" | tr -d '\r ')" "0 $quotes"

  [ -f "$page" ] || return 0
  zcat "$page" | groff -ww -man -Tutf8 -P-cbou >"$board/page.txt" 2>"$board/page.err" || true
  check "groff -ww renders the manual page without warnings" empty "$board/page.err"
  check "the rendered page has its sections" \
    bash -c 'for s in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES NOTES; do
               grep -q "^$s" "$1" || exit 1; done' _ "$board/page.txt"
  if [ -z "$tree" ]; then
    MANWIDTH=80 MAN_DISABLE_SECCOMP=1 LC_ALL=C.UTF-8 man --warnings=w -l "$page" \
      >"$board/man.txt" 2>"$board/man.err" || true
    check "man -l shows the installed page without warnings" empty "$board/man.err"
    check "man -l shows the switches and the files" \
      bash -c 'grep -q "/Q" "$1" && grep -q "RY-QUOTE.CFG" "$1"' _ "$board/man.txt"
  fi
}

echo "The unpacked package (dpkg-deb -x):"
mkdir "$scratch/unpacked"
dpkg-deb -x "$deb" "$scratch/unpacked"
try_tree "$scratch/unpacked"

if [ "$(id -u)" -ne 0 ]; then
  echo "Not root: skipping dpkg -i, the installed program and dpkg -r."
else
  if dpkg-query -W -f='${Status}' ry-fg20 2>/dev/null | grep -q ' installed$'; then
    echo "Note: ry-fg20 $(dpkg-query -W -f='${Version}' ry-fg20) was installed before; it is replaced and removed at the end."
  fi
  echo "The installed package (dpkg -i):"
  # Some systems leave out /usr/share/doc and the manual pages when packages
  # are installed (dpkg path-exclude); the sample board and page are wanted.
  installed_here=yes
  status=0
  dpkg --path-include='/usr/share/doc/ry-fg20/*' --path-include='/usr/share/man/man1/ry-fg20.1.gz' \
    -i "$deb" >"$scratch/dpkg.log" 2>&1 || status=$?
  check "dpkg -i installs the package (status $status)" equals "$status" 0
  [ "$status" -eq 0 ] || cat "$scratch/dpkg.log" >&2
  check "dpkg knows ry-fg20 $version as installed" \
    equals "$(dpkg-query -W -f='${Status} ${Version}' ry-fg20 2>/dev/null)" "install ok installed $version"
  check "/usr/bin/ry-fg20 belongs to the package" equals "$(dpkg -S /usr/bin/ry-fg20 2>/dev/null)" "ry-fg20: /usr/bin/ry-fg20"
  try_tree ""
  echo "Removing the package (dpkg -r ry-fg20)"
  status=0
  dpkg -r ry-fg20 >"$scratch/dpkg.log" 2>&1 || status=$?
  installed_here=no
  check "dpkg -r removes the package (status $status)" equals "$status" 0
  check "/usr/bin/ry-fg20 is gone" test ! -e /usr/bin/ry-fg20
  check "/usr/share/doc/ry-fg20 is gone" test ! -e /usr/share/doc/ry-fg20
fi

echo "package: $passed passed, $failed failed ($((SECONDS - started)) s)"
[ "$failed" -eq 0 ]
