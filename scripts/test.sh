#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, in three
# passes: the RelWithDebInfo build and all its tests; the same suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer (in build-sanitize,
# where any sanitizer report or leak fails its test), without the two-minute
# full-length run; and each fuzz target for 12 seconds (scripts/fuzz.sh).
#   test.sh --quick: the first pass only (the build and every test), for a
#   first look; CI runs the whole.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
case "${1:-}" in
  --quick) quick=true ;;
  "") ;;
  *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 64 ;;
esac
bash scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
if $quick; then
  ctest --test-dir build --output-on-failure -j"$jobs"
  exit 0
fi
ctest --test-dir build --output-on-failure -j"$jobs" -E '^e2e_full_length$'

# The full-length run mostly waits for the production to play to its end:
# it runs while the sanitized build compiles, and is waited for even when
# that build fails.
full_length_log=build/e2e_full_length.log
ctest --test-dir build --output-on-failure -R '^e2e_full_length$' >"$full_length_log" 2>&1 &
full_length=$!
trap 'wait' EXIT

# -O1 with line tables only keeps the sanitized build and its run short and
# its reports readable.
cmake -S . -B build-sanitize -DZARMUN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"
cmake --build build-sanitize -j"$jobs"

full_length_status=0
wait "$full_length" || full_length_status=$?
cat "$full_length_log"
[ "$full_length_status" -eq 0 ] || exit "$full_length_status"

ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -E '^e2e_full_length$'

bash scripts/fuzz.sh 12
