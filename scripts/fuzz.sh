#!/usr/bin/env bash
# Builds the fuzz targets with clang, every library instrumented for libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each one for
# SECONDS (20 by default) from its seeds in tests/fuzz/corpus, as many at once
# as there are cores. A crash, a sanitizer report, a leak or an input that
# hangs fails the run; the input that did it is left in <build>/fuzz-findings/.
#   bash scripts/fuzz.sh [SECONDS]        (build folder: $FUZZ_BUILD_DIR, else build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${FUZZ_BUILD_DIR:-build-fuzz}
bash scripts/setup.sh

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DZARMUN_FUZZERS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzzers

# New inputs the fuzzer finds go to the build folder, never to the seeds.
work=$build/fuzz-corpus
findings=$build/fuzz-findings
mkdir -p "$findings"
# fuzz_one TARGET: runs it, then says how it went; status 1 on a finding.
fuzz_one() {
  local target=$1
  mkdir -p "$work/$target"
  local seeds=("tests/fuzz/corpus/$target")
  # Public glTF models made elsewhere, when the shared inputs are there (read only).
  if [ "$target" = gltf ] && [ -d ../shared/real-inputs/gltf ]; then seeds+=(../shared/real-inputs/gltf); fi
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$findings/$target-")
  if [ -f "tests/fuzz/$target.dict" ]; then options+=(-dict="tests/fuzz/$target.dict"); fi
  local log=$work/$target.log
  if "$build/tests/fuzz/${target}_fuzzer" "${options[@]}" "$work/$target" "${seeds[@]}" 2>"$log"; then
    local runs; runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "${target}_fuzzer: clean after ${runs:-?} inputs in ${seconds} s"
  else
    echo "${target}_fuzzer: FAILED (log: $log)"
    grep -E 'ERROR|broken promise|SUMMARY|Test unit written' "$log" | head -20 || true
    return 1
  fi
}

# Each fuzzer is one thread: as many run at once as there are cores.
failed=()
declare -A running=()
finish_one() {
  local pid
  wait -n -p pid "${!running[@]}" || failed+=("${running[$pid]}")
  unset "running[$pid]"
}
for target in config track_file choreography gltf mesh_asset lights_datagram picture font music console_request; do
  while [ ${#running[@]} -ge "$(nproc)" ]; do finish_one; done
  fuzz_one "$target" &
  running[$!]=$target
done
while [ ${#running[@]} -gt 0 ]; do finish_one; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz findings in: ${failed[*]}; the inputs are in $findings" >&2
  exit 1
fi
