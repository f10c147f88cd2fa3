#!/usr/bin/env bash
# The program runs on the amd64 baseline: under qemu's emulation of a
# processor with none of the later instruction sets (no POPCNT, no SSE4),
# it solves a cryptogram with its word model, as the installed program and
# the Debian package must on any amd64 machine.
#
#   tests/baseline_cpu_test.sh PROGRAM
set -euo pipefail

program=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v qemu-x86_64 >/dev/null || fail "qemu-x86_64 is missing (make test installs qemu-user)"

expected="THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG."
got=$(qemu-x86_64 -cpu qemu64 "$program" solve --top 1 "MJB RAPQW NDUXL TUS EAVYF UKBD MJB OHGC IUZ.") ||
  fail "the program failed under qemu64 (status $?)"
[ "$got" = "$expected" ] || fail "under qemu64 it printed '$got', not '$expected'"
echo "solved under qemu64: $got"
