#!/usr/bin/env bash
# Renders the pictures shown in the README from one real run of the program
# on a scratch copy of the sample board (the last quote, two lines, centred):
#   docs/bulletin.png  the QUOTE.ANS the run wrote, as a caller sees it
#   docs/console.png   the 80 x 25 console screen the run left, taken from a
#                      tmux pane
# Both are drawn by ansilove with its CP437 VGA font. Installs what is missing
# with apt-get when run as root, or names the Debian packages to install.
# Usage: tools/render-pictures.sh [OUTPUT-DIRECTORY]   (default: docs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
outdir=${1:-docs}
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)

tools/install-deps.sh build ansilove=ansilove tmux=tmux iconv=libc-bin perl=perl-base

echo "Building the program (build-pkg, Release)"
cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DRY_BUILD_TESTS=OFF >/dev/null
cmake --build build-pkg -j "$(nproc 2>/dev/null || echo 2)" --target ry-fg20 >/dev/null
program=$root/build-pkg/ry-fg20

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ry-pictures.XXXXXX")
socket=ry-pictures
cleanup() {
  TMUX_TMPDIR=$scratch tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

board=$scratch/board
mkdir "$board"
cp examples/board/* "$board"/
# The sample board holds 12 quotes; the last one has two lines.
printf '12\r\n12\r\n' > "$board/RY-QUOTE.CFG"
switches=(/C)

# The run, in an 80 x 25 tmux pane of its own server (socket in the scratch
# directory). The pane's shell stores the exit status, then signals; it
# stays alive so that the screen can be captured as the program left it.
echo "Running ry-fg20 ${switches[*]} in tmux (80 x 25)"
export TMUX_TMPDIR=$scratch
unset TMUX TMUX_PANE
pane_command="cd '$board' && '$program' ${switches[*]}; echo \$? > '$scratch/status';"
pane_command+=" tmux -L $socket wait-for -S done; exec sleep 600"
LC_ALL=C.UTF-8 tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s pic "$pane_command"
if ! timeout 30 tmux -L "$socket" wait-for done; then
  echo "The program did not finish in the tmux pane within 30 s" >&2
  exit 1
fi
status=$(cat "$scratch/status")
if [ "$status" != 0 ]; then
  echo "The program exited with status $status" >&2
  exit 1
fi
tmux -L "$socket" capture-pane -p -e -t pic > "$scratch/console.utf8"
tmux -L "$socket" kill-server

# The bulletin: the QUOTE.ANS of this run as it is.
ansilove -q -o "$outdir/bulletin.png" "$board/QUOTE.ANS"

# The console: the capture is UTF-8 text with the SGR codes tmux emits (30-37
# and 90-97 foregrounds, 40-47 backgrounds, 39/49 defaults, 1/22 bold).
# ansilove wants CP437 text and knows only bold (1) for bright foregrounds,
# so every change of colour becomes one full "0[;1];3f;4b" code, and every
# row starts with a cursor move to its place (a row of 80 cells would
# otherwise wrap onto the next). A blank at row 25 keeps all 25 rows.
iconv -f UTF-8 -t CP437 "$scratch/console.utf8" > "$scratch/console.cp437"
perl -e '
  use strict; use warnings;
  binmode STDIN; binmode STDOUT;
  my ($fg, $bg, $bold) = (7, 0, 0);
  my $shown = "";
  my $row = 0;
  while (my $line = <STDIN>) {
    $line =~ s/\r?\n\z//;
    $row++;
    last if $row > 25;
    print "\e[$row;1H";
    while (length $line) {
      if ($line =~ s/\A\e\[([0-9;:]*)m//) {
        my @p = split /[;:]/, $1, -1;
        @p = (0) unless @p;
        while (@p) {
          my $p = shift @p;
          $p = 0 if $p eq "";
          if ($p == 0) { ($fg, $bg, $bold) = (7, 0, 0); }
          elsif ($p == 1) { $bold = 1; }
          elsif ($p == 22) { $bold = 0; }
          elsif ($p >= 30 && $p <= 37) { $fg = $p - 30; }
          elsif ($p >= 90 && $p <= 97) { $fg = $p - 90 + 8; }
          elsif ($p == 39) { $fg = 7; }
          elsif ($p >= 40 && $p <= 47) { $bg = $p - 40; }
          elsif ($p >= 100 && $p <= 107) { $bg = $p - 100; }
          elsif ($p == 49) { $bg = 0; }
          elsif (($p == 38 || $p == 48) && @p >= 2 && $p[0] == 5) {
            shift @p; my $n = shift @p;
            $n = 7 if $n > 15;
            if ($p == 38) { $fg = $n; } else { $bg = $n & 7; }
          }
        }
      } elsif ($line =~ s/\A\e\[[0-9;?]*[A-Za-z]//) {
        # no other sequence belongs in a capture of cells
      } else {
        my $char = substr($line, 0, 1, "");
        my $sgr = "\e[0;" . (($fg >= 8 || $bold) ? "1;" : "") . (30 + ($fg & 7)) . ";" . (40 + $bg) . "m";
        if ($sgr ne $shown) { print $sgr; $shown = $sgr; }
        print $char;
      }
    }
  }
  print "\e[25;1H\e[0m \e[0m";
' < "$scratch/console.cp437" > "$scratch/console.ans"
ansilove -q -o "$outdir/console.png" "$scratch/console.ans"

for picture in bulletin console; do
  file=$outdir/$picture.png
  [ -s "$file" ] || { echo "No picture made: $file" >&2; exit 1; }
  echo "Wrote $file ($(wc -c < "$file") bytes)"
done
