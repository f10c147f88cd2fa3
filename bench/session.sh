#!/bin/sh
# Measures the console over a long session and over one large report.
#
# Usage: bench/session.sh [PROGRAM]   (default: build/quillenbrooke)
#
# Two runs of the real program, its output going to /dev/null, each timed by
# /usr/bin/time -v:
#   report   the cryptogram "ABCDE FGHIJ KLM" alone: 41.9 million keys,
#            nearly all of them printed as best solutions;
#   session  the whole quotation corpus, then that report, then the pangram
#            "MJB RAPQW NDUXL TUS EAVYF UKBD MJB OHGC IUZ.", then the corpus
#            again, in one process.
# For each it prints the wall-clock time and the peak resident memory.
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

{ printf '\n'; typed 'ABCDE FGHIJ KLM'; printf 'exit\n'; } >"$work/report.in"
{
  printf '\n'
  corpusInput
  typed 'ABCDE FGHIJ KLM'
  typed 'MJB RAPQW NDUXL TUS EAVYF UKBD MJB OHGC IUZ.'
  corpusInput
  printf 'exit\n'
} >"$work/session.in"

measure() {
  /usr/bin/time -v "$program" <"$work/$1.in" >/dev/null 2>"$work/$1.time"
  awk -v name="$1" -F': ' '
    /Elapsed \(wall clock\)/ { wall = $2 }
    /User time/ { user = $2 }
    /System time/ { sys = $2 }
    /Maximum resident set size/ { peak = $2 }
    END { printf "%-8s wall %s  user %s s  system %s s  peak %.1f MB\n", name, wall, user, sys, peak / 1024 }
  ' "$work/$1.time"
}

measure report
measure session
