#!/bin/sh
# Measures the console over a long session and over one large report.
#
# Usage: bench/session.sh [PROGRAM]   (default: build/quillenbrooke)
#
# Runs of the real program, its output going to /dev/null, each timed by
# /usr/bin/time -v:
#   startup  the banner, the menu and exit: what every run spends besides
#            its cryptograms (the banner alone pauses 14 times 0.1 s);
#   report   the cryptogram "ABCDE FGHIJ KLM": 41.9 million keys, nearly all
#            of them printed as best solutions;
#   session  the whole quotation corpus, then that report, then the pangram
#            "MJB RAPQW NDUXL TUS EAVYF UKBD MJB OHGC IUZ.", then the corpus
#            again, in one process.
# For each it prints the wall-clock time, the CPU time and the peak resident
# memory, and then the report's own time: its run's less the startup's.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/quillenbrooke}
corpus=$here/quotes.tsv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Console input: the first pause, then for each cryptogram the menu
# selection, the cryptogram and the pause after its report; then exit.
typed() { printf '1\n%s\n\n' "$1"; }
corpusInput() { cut -f1 "$corpus" | while IFS= read -r line; do typed "$line"; done; }

printf '\nexit\n' >"$work/startup.in"
{ printf '\n'; typed 'ABCDE FGHIJ KLM'; printf 'exit\n'; } >"$work/report.in"
{
  printf '\n'
  corpusInput
  typed 'ABCDE FGHIJ KLM'
  typed 'MJB RAPQW NDUXL TUS EAVYF UKBD MJB OHGC IUZ.'
  corpusInput
  printf 'exit\n'
} >"$work/session.in"

# Prints NAME, wall seconds, user, system and peak MB, one line.
measure() {
  /usr/bin/time -v "$program" <"$work/$1.in" >/dev/null 2>"$work/$1.time"
  awk -v name="$1" -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, t, ":"); wall = 0; for (i = 1; i <= n; ++i) wall = wall * 60 + t[i] }
    /User time/ { user = $2 }
    /System time/ { sys = $2 }
    /Maximum resident set size/ { peak = $2 }
    END { printf "%s %.2f %s %s %.1f\n", name, wall, user, sys, peak / 1024 }
  ' "$work/$1.time"
}

{ measure startup; measure report; measure session; } | awk '
  { printf "%-8s wall %6.2f s  user %5.2f s  system %4.2f s  peak %6.1f MB\n", $1, $2, $3, $4, $5
    wall[$1] = $2 }
  END { printf "the report alone (report less startup): %.2f s\n", wall["report"] - wall["startup"] }'
