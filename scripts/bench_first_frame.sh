#!/usr/bin/env bash
# Time from start to the first frame (the first lights datagram, as
# scripts/bench_fps.sh takes it) of several builds of zarmun, alternating
# A B A B in one run under one virtual display (lavapipe, validation layer on
# as shipped, the music on a null sink), and each one's median against the
# first's.
#   bash scripts/bench_first_frame.sh [--rounds N] BUILD_DIR [ZARMUN ...]
# The production files and lights-monitor are BUILD_DIR's; the programs timed
# are the ZARMUN given (copies of older builds, say), or BUILD_DIR/zarmun.
set -euo pipefail
script=$(realpath "$0")
rounds=10
if [ "${1:-}" = --rounds ]; then rounds=$2; shift 2; fi
build=$(realpath "$1"); shift
programs=()
for program in "$@"; do programs+=("$(realpath "$program")"); done
[ ${#programs[@]} -gt 0 ] || programs=("$build/zarmun")
cd "$(dirname "$script")/.."

if [ "${ZARMUN_BENCH_INSIDE:-}" != 1 ]; then
  # A show machine has a sound device: the music plays to a null sink.
  ZARMUN_BENCH_INSIDE=1 exec bash tests/support/with_display.sh bash tests/support/with_sound_server.sh \
    bash "$script" --rounds "$rounds" "$build" "${programs[@]}"
fi

# shellcheck source=scripts/show_bench.sh
source scripts/show_bench.sh

# Seconds from the program's start to its first lights datagram.
first_frame() {
  start_show "$1"
  echo "$first_frame_seconds"
  stop_show
}

echo "start -> first lights datagram, 1700 x 900, lavapipe under Xvfb, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A times ratios
for round in $(seq "$rounds"); do
  line="round $round:"
  for i in "${!programs[@]}"; do
    t=$(first_frame "${programs[$i]}")
    times[$i]="${times[$i]:-} $t"
    [ "$i" = 0 ] && first_time=$t
    ratios[$i]="${ratios[$i]:-} $(awk "BEGIN { printf \"%.3f\", $t / $first_time }")"
    line="$line  ${t}"
  done
  echo "$line"
done
# shellcheck disable=SC2086
first=$(median ${times[0]})
for i in "${!programs[@]}"; do
  # shellcheck disable=SC2086
  m=$(median ${times[$i]})
  # shellcheck disable=SC2086
  echo "${programs[$i]}: median $m s, min $(printf '%s\n' ${times[$i]} | sort -g | head -1) s," \
    "ratio of the medians to the first's $(awk "BEGIN { printf \"%.2f\", $m / $first }")," \
    "median of the rounds' ratios $(median ${ratios[$i]})"
done
