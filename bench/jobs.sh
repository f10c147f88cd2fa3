#!/usr/bin/env bash
# A batch on two cores: `solve --json --top 1` over the corpus's
# cryptograms with --jobs 1 and with --jobs 2. Prints the wall-clock time of
# each (the best of three runs, taken in turn) and whether both gave the same
# lines but for the times; exits with status 1 when they did not.
#
#   bench/jobs.sh PROGRAM [CORPUS]
set -euo pipefail

program=$1
corpus=${2:-$(dirname "$0")/quotes.tsv}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cut -f1 "$corpus" >"$work/cryptograms.txt"

declare -A best
for round in 1 2 3; do
  for jobs in 1 2; do
    start=$(date +%s%N)
    "$program" solve --json --top 1 --jobs "$jobs" --file "$work/cryptograms.txt" \
      >"$work/out-$jobs.txt" || [ $? -eq 1 ]
    took=$((($(date +%s%N) - start) / 1000000))
    if [ -z "${best[$jobs]:-}" ] || [ "$took" -lt "${best[$jobs]}" ]; then best[$jobs]=$took; fi
    sed 's/"millis":[0-9]*//' "$work/out-$jobs.txt" >"$work/lines-$jobs-$round.txt"
  done
  cmp -s "$work/lines-1-$round.txt" "$work/lines-2-$round.txt" || {
    echo "jobs: --jobs 2 gave other lines than --jobs 1 (round $round)" >&2
    diff "$work/lines-1-$round.txt" "$work/lines-2-$round.txt" | head -20 >&2
    exit 1
  }
done

count=$(wc -l <"$work/cryptograms.txt")
ratio=$(awk -v a="${best[2]}" -v b="${best[1]}" 'BEGIN { printf "%.2f", a / b }')
echo "solve --jobs on $count cryptograms ($(nproc) cores): --jobs 1 ${best[1]} ms," \
  "--jobs 2 ${best[2]} ms (${ratio}x), the same lines"
