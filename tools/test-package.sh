#!/usr/bin/env bash
# The Debian package: builds a Release program in build-pkg (tests off),
# makes the .deb with cpack, checks its control fields, contents, changelog
# and lintian's verdict, and tries the program and the manual page from the
# unpacked package. Then it installs the package with dpkg into a scratch
# root (dpkg --root, with the dependencies as this machine has them), tries
# the installed program, page and systemd units there (systemd-analyze
# verify; the service's ExecStart= run by hand in its WorkingDirectory= on a
# scratch board; the system calls of that run against the unit's filter) and
# removes it again.
# The machine's own packages are never touched: an ry-fg20 installed before
# is installed after, file for file, and the stage checks that it is.
# Installs what is missing with apt-get when run as root, or names the
# Debian packages to install.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export LC_ALL=C  # byte-wise text checks: the board files are CP437
started=$SECONDS

tools/install-deps.sh build dpkg-shlibdeps=dpkg-dev groff=groff-base man=man-db gzip=gzip \
  mandoc=mandoc lintian=lintian systemd-analyze=systemd strace=strace file=file \
  setpriv=util-linux useradd=passwd

version=$(sed -n 's/^project(ry-fg20 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "No project version found in CMakeLists.txt" >&2; exit 1; }

# What this machine has of ry-fg20: dpkg's record and every file it lists.
installed_state() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' ry-fg20 2>/dev/null || echo "not installed"
  local f
  {
    dpkg-query -L ry-fg20 2>/dev/null || true
    ls -d /var/lib/dpkg/info/ry-fg20.* /var/lib/dpkg/info/ry-fg20:* 2>/dev/null || true
  } | while IFS= read -r f; do
    if [ -L "$f" ]; then
      echo "link $f -> $(readlink "$f")"
    elif [ -f "$f" ]; then
      echo "file $f $(stat -c '%a %U:%G %s' "$f") $(sha256sum <"$f" | cut -d' ' -f1)"
    elif [ ! -e "$f" ]; then
      echo "missing $f"
    fi
  done
}
state_before=$(installed_state)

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
# The account of the run in another user's board goes too, whatever happens.
test_account=
trap 'rm -rf "$scratch"; [ -z "$test_account" ] || userdel "$test_account" 2>/dev/null || true' EXIT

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
debs=(build-pkg/ry-fg20_"$version"-*_*.deb)
[ -f "${debs[0]}" ] || { cat "$scratch/cpack.log" >&2; echo "No build-pkg/ry-fg20_${version}-*_*.deb" >&2; exit 1; }
deb=$root/${debs[0]}
echo "Package: $deb"

field() { dpkg-deb -f "$deb" "$1"; }
has_entry() { dpkg-deb -c "$deb" | awk '{print $NF}' | grep -qx "$1"; }
contains() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }
empty() { [ ! -s "$1" ]; }
equals() { [ "$1" = "$2" ]; }
units=/usr/lib/systemd/system

echo "The package's control fields:"
check "Package is ry-fg20" equals "$(field Package)" ry-fg20
check "Version is $version-REVISION (the project's, got $(field Version))" \
  bash -c '[[ "$1" =~ ^"$2"-[0-9]+$ ]]' _ "$(field Version)" "$version"
check "Section is utils" equals "$(field Section)" utils
check "Maintainer is set" test -n "$(field Maintainer)"
check "Description is set" test -n "$(field Description)"
# A statically linked program needs no shared library; one that is not
# names the C library it was linked with (dpkg-shlibdeps).
if dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/ry-fg20 | file - | grep -q 'statically linked'; then
  check "Depends names no shared library (the program is linked statically)" \
    test -z "$(field Depends)"
else
  check "Depends names libc6 (from dpkg-shlibdeps)" contains <(field Depends) libc6
fi
# The hooks of the test build (RY_FG20_...) are not in the installed program.
check "The program holds no test hook" \
  bash -c '! dpkg-deb --fsys-tarfile "$1" | tar -xO ./usr/bin/ry-fg20 | strings | grep -q RY_FG20_' _ "$deb"
echo "The package's contents:"
for entry in ./usr/bin/ry-fg20 ./usr/share/man/man1/ry-fg20.1.gz \
  ./usr/share/doc/ry-fg20/README.md.gz ./usr/share/doc/ry-fg20/changelog.Debian.gz \
  ./usr/share/doc/ry-fg20/copyright \
  ./usr/share/doc/ry-fg20/examples/board/RY-QUOTE.LIB \
  ./usr/share/doc/ry-fg20/examples/board/RY-QUOTE.CFG \
  ./usr/share/lintian/overrides/ry-fg20 \
  ".$units/ry-fg20@.service" ".$units/ry-fg20@.timer"; do
  check "holds ${entry#.}" has_entry "$entry"
done
check "the README's example package name is ry-fg20_$(field Version)_*.deb" \
  grep -q "ry-fg20_$(field Version)_[a-z0-9]*\.deb" README.md

echo "lintian:"
status=0
lintian --info --fail-on none "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err" || status=$?
check "lintian runs (status $status)" equals "$status" 0
[ "$status" -eq 0 ] || sed 's/^/  lintian: /' "$scratch/lintian.err"
grep '^[EWI]: ' "$scratch/lintian.txt" | sed 's/^/  lintian: /' || true
check "lintian finds the changelog (no no-changelog)" lacks "$scratch/lintian.txt" no-changelog
# Every error and warning fails the stage unless packaging/debian/lintian-overrides
# overrides it (lintian then leaves it out), and every override there says why
# in the comment above it.
check "lintian reports no error or warning" bash -c '! grep "^[EW]: " "$1"' _ "$scratch/lintian.txt"
check "each lintian override has its reason in a comment above it" \
  awk '/^#/ { reason = 1; next } /^[[:space:]]*$/ { reason = 0; next } !reason { exit 1 } { reason = 0 }' \
  packaging/debian/lintian-overrides
check "the copyright file is machine-readable and says that no licence is chosen yet" \
  bash -c 'dpkg-deb --fsys-tarfile "$1" | tar -xO ./usr/share/doc/ry-fg20/copyright >"$2" &&
    head -n 1 "$2" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" &&
    grep -qx "Files: \*" "$2" && grep -qx " The project has chosen no licence yet." "$2"' \
  _ "$deb" "$scratch/copyright"
check "README.md.gz is the README" \
  bash -c 'dpkg-deb --fsys-tarfile "$1" | tar -xO ./usr/share/doc/ry-fg20/README.md.gz | zcat | cmp -s - README.md' _ "$deb"

echo "The manual page in the tree:"
MANWIDTH=80 MAN_DISABLE_SECCOMP=1 LC_ALL=C.UTF-8 man -l docs/ry-fg20.1 >"$scratch/tree-page.txt" 2>&1 || true
check "man -l docs/ry-fg20.1 shows version $version and nothing left to fill in" \
  bash -c 'grep -q "^ry-fg20 $2 " "$1" && ! grep -q "@[A-Z_]*@" "$1"' _ "$scratch/tree-page.txt" "$version"

# try_tree DIR [installed]: the program, the sample board, the changelog and
# the manual page under DIR/usr; "installed" also reads the page with man.
try_tree() {
  local tree=$1
  local program=$tree/usr/bin/ry-fg20
  local sample=$tree/usr/share/doc/ry-fg20/examples/board
  local page=$tree/usr/share/man/man1/ry-fg20.1.gz
  local changelog=$tree/usr/share/doc/ry-fg20/changelog.Debian.gz
  local board
  board=$(mktemp -d "$scratch/board.XXXXXX")
  check "$program is executable" test -x "$program"
  check "$sample holds RY-QUOTE.LIB and RY-QUOTE.CFG" \
    test -f "$sample/RY-QUOTE.LIB" -a -f "$sample/RY-QUOTE.CFG"
  check "$page is there" test -f "$page"
  check "the changelog's latest entry is version $(field Version)" \
    equals "$(zcat "$changelog" 2>/dev/null | sed -n '1s/^ry-fg20 (\([^)]*\)).*/\1/p')" "$(field Version)"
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
  check "the page's header shows version $version" \
    bash -c 'zcat "$1" | grep -q "^\.TH RY-FG20 1 [^ ]* \"ry-fg20 $2\""' _ "$page" "$version"
  zcat "$page" | groff -ww -man -Tutf8 -P-cbou >"$board/page.txt" 2>"$board/page.err" || true
  check "groff -ww renders the manual page without warnings" empty "$board/page.err"
  zcat "$page" | mandoc -T lint >"$board/mandoc.txt" 2>&1 || true
  check "mandoc -T lint finds nothing in the manual page" empty "$board/mandoc.txt"
  sed 's/^/  mandoc: /' "$board/mandoc.txt"
  check "the rendered page has its sections" \
    bash -c 'for s in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES NOTES; do
               grep -q "^$s" "$1" || exit 1; done' _ "$board/page.txt"
  if [ "${2:-}" = installed ]; then
    MANWIDTH=80 MAN_DISABLE_SECCOMP=1 LC_ALL=C.UTF-8 man --warnings=w -l "$page" \
      >"$board/man.txt" 2>"$board/man.err" || true
    check "man -l shows the installed page without warnings" empty "$board/man.err"
    check "man -l shows the switches, the files and the systemd units" \
      bash -c 'grep -q "/Q" "$1" && grep -q "RY-QUOTE.CFG" "$1" && grep -q "ry-fg20@.timer" "$1"' _ "$board/man.txt"
  fi
}

# The names of the system calls a traced run made (strace -o FILE).
traced_calls() {
  sed -n 's/^[0-9]* *\([a-z_0-9]*\)(.*/\1/p' "$1" | sort -u
}
# The system calls a filter allows (systemd-analyze syscall-filter @GROUP ...).
allowed_calls() {
  local name
  for name in "$@"; do
    case "$name" in
      @*) systemd-analyze syscall-filter "$name" | tail -n +2 | sed -e 's/#.*//' -e 's/^ *//' |
            while read -r name; do [ -n "$name" ] && allowed_calls "$name"; done ;;
      *) echo "$name" ;;
    esac
  done
}

# try_units DIR: the systemd units installed under DIR.
try_units() {
  local tree=$1
  local service=$tree$units/ry-fg20@.service timer=$tree$units/ry-fg20@.timer
  check "$service is there" test -f "$service"
  check "$timer is there" test -f "$timer"
  [ -f "$service" ] && [ -f "$timer" ] || return 0

  local board instance
  board=$(mktemp -d "$scratch/board.XXXXXX")
  instance=$(systemd-escape --path "$board")
  # verify loads what the units depend on (timers.target, ...) from the same
  # root: this machine's units, beside the package's.
  mkdir -p "$scratch/verify"
  cp -a "$tree/." "$scratch/verify/"
  cp -an /usr/lib/systemd/system/. "$scratch/verify$units/"
  MANPATH=$scratch/verify/usr/share/man systemd-analyze verify --root="$scratch/verify" \
    ry-fg20@.service ry-fg20@.timer "ry-fg20@$instance.service" "ry-fg20@$instance.timer" \
    >"$scratch/verify.txt" 2>&1 && echo "exit 0" >>"$scratch/verify.txt"
  check "systemd-analyze verify passes the units, with nothing to say" \
    equals "$(cat "$scratch/verify.txt")" "exit 0"
  grep -v '^exit 0$' "$scratch/verify.txt" | sed 's/^/  verify: /' || true

  local key
  key() { sed -n "s/^$1=//p" "$2"; }
  check "the timer runs daily shortly after midnight, catching up missed runs" \
    equals "$(key OnCalendar "$timer") $(key Persistent "$timer")" "*-*-* 00:05:00 true"
  check "the service is a oneshot run in the board named by its instance" \
    equals "$(key Type "$service") $(key WorkingDirectory "$service") $(key ReadWritePaths "$service")" "oneshot %f %f"

  # The service's command as systemd would run it: in the instance's
  # directory, with standard input and output on /dev/null.
  local -a command
  read -r -a command <<<"$(key ExecStart "$service" | sed "s|%f|$board|g")"
  check "ExecStart= starts the installed program (${command[0]:-nothing})" equals "${command[0]:-}" /usr/bin/ry-fg20
  [ "${command[0]:-}" = /usr/bin/ry-fg20 ] || return 0
  command[0]=$tree${command[0]}
  cp "$tree/usr/share/doc/ry-fg20/examples/board"/* "$board"/
  local first status=0
  first=$(head -n 1 "$board/RY-QUOTE.CFG" | tr -d '\r ')
  (cd "$board" && strace -f -qq -o "$scratch/trace.txt" "${command[@]}" </dev/null >/dev/null) || status=$?
  check "ExecStart= run in WorkingDirectory= exits 0 (got $status)" equals "$status" 0
  check "it published: QUOTE.ASC and QUOTE.ANS written, counter moved on from $first" \
    bash -c 'test -s "$1/QUOTE.ASC" -a -s "$1/QUOTE.ANS" && [ "$(head -n 1 "$1/RY-QUOTE.CFG" | tr -d "\r ")" = "$2" ]' \
    _ "$board" "$((first + 1))"
  check "it left nothing else in the board" \
    equals "$(ls "$board" | tr '\n' ' ')" "QUOTE.ANS QUOTE.ASC RY-QUOTE.CFG RY-QUOTE.LIB "
  # With SystemCallErrorNumber= a call the filter leaves out fails: each one
  # the run made must be in it.
  local filter
  filter=$(key SystemCallFilter "$service")
  allowed_calls $filter | sort -u >"$scratch/allowed.txt"
  traced_calls "$scratch/trace.txt" >"$scratch/calls.txt"
  check "SystemCallFilter=$filter allows every call of the run ($(wc -l <"$scratch/calls.txt") calls)" \
    bash -c 's=$(sort -u "$1"); [ -s "$2" ] && [ -n "$s" ] && ! comm -23 "$2" "$1" | grep .' \
    _ "$scratch/allowed.txt" "$scratch/calls.txt"
  comm -23 "$scratch/calls.txt" "$scratch/allowed.txt" | sed 's/^/  not allowed: /'
  check "RestrictAddressFamilies=none: the run opened no socket" \
    bash -c '[ "$(sed -n "s/^RestrictAddressFamilies=//p" "$1")" = none ] && ! grep -qE "^[0-9]+ +socket(pair)?\(" "$2"' \
    _ "$service" "$scratch/trace.txt"
  try_users_board "$tree" "$service" "${command[@]}"
}

# try_users_board TREE SERVICE COMMAND...: the service's run as root in a
# board that belongs to another account, with no more capabilities than
# CapabilityBoundingSet= leaves and no new privileges: it takes the
# account's identity, with system calls the filter allows.
try_users_board() {
  local tree=$1 service=$2
  shift 2
  if [ "$(id -u)" -ne 0 ]; then
    echo "  (not root: the run in another account's board is left out)"
    return 0
  fi
  local account=ryfgpkg$$ board
  useradd --no-create-home --shell /usr/sbin/nologin --user-group "$account"
  test_account=$account
  board=$(mktemp -d "$scratch/users-board.XXXXXX")
  cp "$tree/usr/share/doc/ry-fg20/examples/board"/* "$board"/
  chown -R "$account:$account" "$board"
  chmod 755 "$board"
  local caps status=0
  caps=$(key CapabilityBoundingSet "$service" | tr 'A-Z' 'a-z' | sed 's/cap_/+/g; s/ /,/g')
  (cd "$board" && setpriv --bounding-set="-all,$caps" --inh-caps=-all --no-new-privs -- \
    strace -f -qq -o "$scratch/users-trace.txt" "$@" </dev/null >/dev/null) || status=$?
  check "as root in a board of $account, with CapabilityBoundingSet=: exits 0 (got $status)" \
    equals "$status" 0
  check "what the run made belongs to $account" \
    equals "$(stat -c %U "$board/QUOTE.ASC" "$board/QUOTE.ANS" "$board/RY-QUOTE.CFG" 2>/dev/null | sort -u)" "$account"
  traced_calls "$scratch/users-trace.txt" >"$scratch/users-calls.txt"
  check "it changed its identity (setgroups, setgid, setuid)" \
    bash -c 'for c in setgroups setgid setuid; do grep -qx "$c" "$1" || exit 1; done' _ "$scratch/users-calls.txt"
  check "SystemCallFilter= allows every call of that run ($(wc -l <"$scratch/users-calls.txt") calls)" \
    bash -c '! comm -23 "$2" "$1" | grep .' _ "$scratch/allowed.txt" "$scratch/users-calls.txt"
  comm -23 "$scratch/users-calls.txt" "$scratch/allowed.txt" | sed 's/^/  not allowed: /'
  if userdel "$account"; then test_account=; fi
}

echo "The unpacked package (dpkg-deb -x):"
mkdir "$scratch/unpacked"
dpkg-deb -x "$deb" "$scratch/unpacked"
try_tree "$scratch/unpacked"

# A scratch root for dpkg: its database holds only the packages that
# ry-fg20 depends on, as this machine has them, so dpkg checks Depends for
# real; the machine's own database and files stay as they are.
sysroot=$scratch/root
admin=$sysroot/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/available"
: >"$admin/status"
for pkg in $(field Depends | tr ',|' '\n\n' | sed 's/(.*//; s/:.*//; s/ //g' | sort -u); do
  dpkg-query -s "$pkg" >>"$admin/status" 2>/dev/null && echo >>"$admin/status"
  cp /var/lib/dpkg/info/"$pkg".list /var/lib/dpkg/info/"$pkg":*.list "$admin/info/" 2>/dev/null || true
done
dpkg_root() {
  local force=()
  [ "$(id -u)" -eq 0 ] || force=(--force-not-root)
  dpkg --root="$sysroot" --log="$scratch/dpkg.log" "${force[@]}" "$@"
}

echo "The package installed in a scratch root (dpkg --root=... -i):"
if [ "$state_before" != "not installed" ]; then
  echo "  (this machine has ry-fg20 $(dpkg-query -W -f='${Version}' ry-fg20): it stays as it is)"
fi
# Some systems leave out /usr/share/doc and the manual pages when packages
# are installed (dpkg path-exclude); the sample board and page are wanted.
status=0
dpkg_root --path-include='/usr/share/doc/ry-fg20/*' --path-include='/usr/share/man/man1/ry-fg20.1.gz' \
  -i "$deb" >"$scratch/dpkg.out" 2>&1 || status=$?
check "dpkg -i installs the package, its dependencies met (status $status)" equals "$status" 0
[ "$status" -eq 0 ] || cat "$scratch/dpkg.out" >&2
check "dpkg knows ry-fg20 $(field Version) as installed" \
  equals "$(dpkg-query --admindir="$admin" -W -f='${Status} ${Version}' ry-fg20 2>/dev/null)" \
  "install ok installed $(field Version)"
check "/usr/bin/ry-fg20 belongs to the package" \
  equals "$(dpkg-query --admindir="$admin" -S /usr/bin/ry-fg20 2>/dev/null)" "ry-fg20: /usr/bin/ry-fg20"
try_tree "$sysroot" installed
echo "The installed systemd units:"
try_units "$sysroot"
echo "Removing the package (dpkg --root=... -r ry-fg20)"
status=0
dpkg_root -r ry-fg20 >"$scratch/dpkg.out" 2>&1 || status=$?
check "dpkg -r removes the package (status $status)" equals "$status" 0
for gone in /usr/bin/ry-fg20 /usr/share/doc/ry-fg20 "$units/ry-fg20@.service" "$units/ry-fg20@.timer"; do
  check "$gone is gone" test ! -e "$sysroot$gone"
done

echo "This machine:"
state_after=$(installed_state)
check "its ry-fg20 is as before ($(head -n 1 <<<"$state_before"), $(($(wc -l <<<"$state_before") - 1)) files)" \
  equals "$state_after" "$state_before"
[ "$state_after" = "$state_before" ] || diff <(echo "$state_before") <(echo "$state_after") | sed 's/^/  /'

echo "package: $passed passed, $failed failed ($((SECONDS - started)) s)"
[ "$failed" -eq 0 ]
