#!/usr/bin/env bash
# Two builds of the show against each other, side by side: both play at once
# in turns of 1.5 s with the other stopped (scripts/side_by_side.sh), A B B A
# A B ..., so whatever else the machine does falls on both alike. Restarting a
# show per round swings by 5-10 % here, more than most changes measured. Both
# run at 1700 x 900 on lavapipe under a virtual display of their own, with a
# sound server of the bench's own, on two cores (the development machine's;
# 0 and 1 unless --cores says which), inside a network namespace of the
# bench's own; both play with --loop.
# Prints each one's frames per second while playing and its process CPU time
# per frame, and B's ratios to A.
#   bash scripts/bench_ab.sh [--turns N] [--from SECONDS] [--layer] [--cores LIST] A B
#     (as root; A and B are build folders, each with zarmun and production/,
#     or copies laid out the same way; default 20 turns each, from 0 s. The
#     whole show is 82 turns. --layer: with the validation layer, as a show
#     starts where it is installed; without it by default, as on a show
#     machine.)
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
usage="usage: bash scripts/bench_ab.sh [--turns N] [--from SECONDS] [--layer] [--cores LIST] A B"
turns=20 from=0 layer=false cores=0,1
while [ $# -gt 2 ]; do
  case $1 in
    --turns) turns=$2; shift 2 ;;
    --from) from=$2; shift 2 ;;
    --layer) layer=true; shift ;;
    --cores) cores=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 64 ;;
  esac
done
[ $# -eq 2 ] || { echo "$usage" >&2; exit 64; }
for side in "$1" "$2"; do
  [ -x "$side/zarmun" ] && [ -d "$side/production" ] || { echo "bench_ab.sh: $side has no zarmun and production/" >&2; exit 1; }
done
a=$(realpath "$1") b=$(realpath "$2")

if [ "${ZARMUN_BENCH_INSIDE:-}" != 1 ]; then
  [ "$(id -u)" = 0 ] || { echo "bench_ab.sh: run it as root: it makes a network namespace" >&2; exit 1; }
  cmake --build build -j2 --target lights-monitor
  args=(--turns "$turns" --from "$from" --cores "$cores")
  $layer && args+=(--layer)
  ZARMUN_BENCH_INSIDE=1 exec taskset -c "$cores" unshare -n bash tests/support/with_display.sh \
    bash tests/support/with_sound_server.sh bash "$script" "${args[@]}" "$a" "$b"
fi
ip link set lo up
build=$(realpath build) # its lights-monitor counts the frames

# shellcheck source=scripts/show_bench.sh
source scripts/show_bench.sh
# shellcheck source=scripts/side_by_side.sh
source scripts/side_by_side.sh
# With the layer, its usual checks (the synchronization checks the tests add
# cost far more than a show's).
if $layer; then no_layer=VK_LAYER_ENABLES=; else no_layer=VK_LOADER_LAYERS_DISABLE=VK_LAYER_KHRONOS_validation; fi
set -o errtrace
trap 'echo "bench_ab.sh: a step failed; the programs said:"; tail -n 5 "$work"/*/zarmun.txt' ERR

echo "A: $a"
echo "B: $b"
echo "lavapipe under Xvfb, 1700 x 900, validation layer $($layer && echo on || echo off), cores $cores, $turns turns" \
  "of ${turn_seconds} s each from ${from} s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
side_build[A]=$a side_build[B]=$b
start_side A --loop --from "$from"
start_side B --loop --from "$from"
ticks_a=$(cpu_ticks A) ticks_b=$(cpu_ticks B)
take_turns A B "$turns"
ticks_a=$(($(cpu_ticks A) - ticks_a)) ticks_b=$(($(cpu_ticks B) - ticks_b))
stop_side A
stop_side B

hz=$(getconf CLK_TCK)
fps_a=$(calc "${side_frames[A]} / ${side_seconds[A]}") fps_b=$(calc "${side_frames[B]} / ${side_seconds[B]}")
ms_a=$(calc "$ticks_a * 1000 / $hz / ${side_frames[A]}") ms_b=$(calc "$ticks_b * 1000 / $hz / ${side_frames[B]}")
printf '%-3s %8s %8s %10s\n' '' frames 'frames/s' 'CPU ms/frame'
printf '%-3s %8s %8s %10s\n' A "${side_frames[A]}" "$fps_a" "$ms_a" B "${side_frames[B]}" "$fps_b" "$ms_b"
echo "B / A: frames/s $(calc "$fps_b / $fps_a" 3), CPU per frame $(calc "$ms_b / $ms_a" 3)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
