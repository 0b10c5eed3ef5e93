#!/usr/bin/env bash
# Runs a command, passes its output on, and fails unless the command succeeded
# and printed the GPU alignment line exactly once.
#   expect_one_alignment_line.sh COMMAND [ARG...]
set -uo pipefail

output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"

count=$(printf '%s\n' "$output" | grep -cE '^The GPU has a minimum buffer alignment of [0-9]+$')
if [ "$count" -ne 1 ]; then
  echo "expect_one_alignment_line.sh: the alignment line was printed $count times, expected once" >&2
  exit 1
fi
exit "$status"
