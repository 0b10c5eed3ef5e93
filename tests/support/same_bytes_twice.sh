#!/usr/bin/env bash
# Runs a content tool twice into fresh places and fails unless both runs
# succeed, write something, and write exactly the same bytes.
#   same_bytes_twice.sh dir  TOOL [ARGS...]   (TOOL OUTPUT_DIR ARGS...)
#   same_bytes_twice.sh file TOOL [ARGS...]   (TOOL OUTPUT_FILE ARGS...)
set -euo pipefail
kind=$1
tool=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for run in first second; do
  mkdir "$work/$run"
  target=$work/$run
  [ "$kind" = file ] && target=$work/$run/output
  "$tool" "$target" "$@"
done

if [ -z "$(find "$work/first" -type f -size +0)" ]; then
  echo "the tool wrote nothing" >&2
  exit 1
fi
diff -r "$work/first" "$work/second"
echo "both runs wrote the same $(find "$work/first" -type f | wc -l) file(s)"
