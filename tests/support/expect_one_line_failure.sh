#!/usr/bin/env bash
# Runs a tool that must refuse its input: it has to end with a non-zero
# status, write no file, and say why in one line containing EXPECTED.
# An argument OUT is replaced by a fresh empty folder.
#   expect_one_line_failure.sh EXPECTED TOOL [ARGS...]
set -uo pipefail
expected=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=()
for a in "$@"; do args+=("${a//OUT/$work}"); done

"${args[@]}" >"$work.out" 2>"$work.err"
status=$?
message=$(cat "$work.err")
rm -f "$work.out" "$work.err"
echo "status $status, said: $message"
[ "$status" -ne 0 ] || { echo "expected a failure status" >&2; exit 1; }
[[ "$message" == *"$expected"* ]] || { echo "expected the message to contain: $expected" >&2; exit 1; }
first_line=${message%%$'\n'*}
[[ "$first_line" == *"$expected"* ]] || { echo "the reason is not on the first line" >&2; exit 1; }
[ -z "$(ls -A "$work")" ] || { echo "a refused run left files behind" >&2; exit 1; }
