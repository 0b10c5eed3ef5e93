#!/usr/bin/env bash
# Cost of the show console (zarmun --console PORT) on this machine, in a
# network namespace of the bench's own, under a virtual display with a sound
# server of its own, at 1700 x 900, no validation layer. A show with the
# console off plays side by side with one with it on, in turns of 1.5 s with
# the other stopped (scripts/side_by_side.sh), so the machine's other work
# falls on both alike; the pairs, one after the other:
#   - off against off: what the method itself gives (ratio 1 within noise);
#   - off against the console with one page reading /api/events;
#   - off against the console with 50 pages;
#   - off against the console with one page beside two stalled clients (one
#     asks for /api/events and never reads, one connects and sends nothing).
# For each: frames per second while playing, CPU time per frame (the whole
# process, and its own helper threads, among them the console's), the ratios
# to "off", and the updates ("event: state") a second a page receives while
# its show plays. The pages are scripts/console_clients.py, niced: they stand
# for browsers on other computers. Both shows play with --loop, so neither
# ends within the turns.
#   bash scripts/bench_console.sh [BUILD_DIR [TURNS]]  (as root; default:
#   build/ beside scripts/, 20 turns of each show per pair, about 5 minutes
#   in all)
why_root="it makes a network namespace"
default_rounds=20
# shellcheck source=scripts/bench_namespace.sh
source "$(dirname "$(realpath "$0")")/bench_namespace.sh"

# shellcheck source=scripts/show_bench.sh
source scripts/show_bench.sh
# shellcheck source=scripts/side_by_side.sh
source scripts/side_by_side.sh
no_layer=VK_LOADER_LAYERS_DISABLE=VK_LAYER_KHRONOS_validation
turns=$rounds
console_port=$((port + 1))
clients=(nice -n 19 python3 scripts/console_clients.py)
set -o errtrace
trap 'echo "bench_console.sh: a step failed; the programs said:"; tail -n 5 "$work"/*/zarmun.txt' ERR

# measure_pair CASE: the show with the console off against one in CASE
# (off, page, pages50, stalled); prints the row of the table.
measure_pair() {
  local pages=0 stalled_pid='' pages_pid=''
  local args=(--loop --console "$console_port")
  case $1 in
    off) args=(--loop) ;;
    page) pages=1 ;;
    pages50) pages=50 ;;
    stalled) pages=1 ;;
  esac
  start_side "$1" "${args[@]}"
  if [ "$1" = stalled ]; then
    "${clients[@]}" "$console_port" stalled &
    stalled_pid=$!
  fi
  if [ "$pages" -gt 0 ]; then
    "${clients[@]}" "$console_port" pages "$pages" > "$work/pages.txt" 2> "$work/pages.err" &
    pages_pid=$!
  fi
  # The clients connect while the show plays, before the turns.
  local warm_up_start; warm_up_start=$(now)
  kill -CONT "${side_pid[$1]}"
  sleep 1
  if [ -n "$pages_pid" ]; then
    local waited=0
    until grep -q connected "$work/pages.err"; do
      ((waited++ < 600)) || { echo "the pages did not connect in 60 s"; exit 1; }
      sleep 0.1
    done
  fi
  kill -STOP "${side_pid[$1]}"
  local warm_up_seconds; warm_up_seconds=$(calc "$(now) - $warm_up_start" 3)
  side_seconds[base]=0 side_frames[base]=0
  local base_ticks case_ticks base_helpers case_helpers
  base_ticks=$(cpu_ticks base) case_ticks=$(cpu_ticks "$1")
  helper_thread_ticks "${side_pid[base]}" > "$work/base-helpers-before.txt"
  helper_thread_ticks "${side_pid[$1]}" > "$work/case-helpers-before.txt"
  take_turns base "$1" "$turns"
  local base_frames=${side_frames[base]} case_frames=${side_frames[$1]}
  base_ticks=$(($(cpu_ticks base) - base_ticks)) case_ticks=$(($(cpu_ticks "$1") - case_ticks))
  helper_thread_ticks "${side_pid[base]}" > "$work/base-helpers-after.txt"
  helper_thread_ticks "${side_pid[$1]}" > "$work/case-helpers-after.txt"
  [ -n "$stalled_pid" ] && { kill "$stalled_pid"; wait "$stalled_pid" || true; }
  local rate=-
  if [ -n "$pages_pid" ]; then
    kill -CONT "${side_pid[$1]}"
    kill "$pages_pid"
    wait "$pages_pid" || true
    [ "$(wc -l < "$work/pages.txt")" = "$pages" ] || { echo "the pages said:"; cat "$work/pages.txt"; exit 1; }
    # The pages read from their start, the warm-up included.
    rate=$(awk -v played="$(calc "${side_seconds[$1]} + $warm_up_seconds" 3)" '{ s += $1 } END { printf "%.1f", s / NR / played }' \
      "$work/pages.txt")
  fi
  stop_side "$1"
  local hz; hz=$(getconf CLK_TCK)
  base_helpers=$(helper_ms "$work/base-helpers-before.txt" "$work/base-helpers-after.txt" "$base_frames")
  case_helpers=$(helper_ms "$work/case-helpers-before.txt" "$work/case-helpers-after.txt" "$case_frames")
  local base_fps case_fps base_cpu case_cpu
  base_fps=$(calc "$base_frames / ${side_seconds[base]}" 2) case_fps=$(calc "$case_frames / ${side_seconds[$1]}" 2)
  base_cpu=$(calc "$base_ticks * 1000 / $hz / $base_frames" 2) case_cpu=$(calc "$case_ticks * 1000 / $hz / $case_frames" 2)
  printf '%-9s %8s %8s %7s %9s %9s %7s %9s %9s %10s\n' "$1" "$base_fps" "$case_fps" "$(calc "$case_fps / $base_fps" 3)" \
    "$base_cpu" "$case_cpu" "$(calc "$case_cpu / $base_cpu" 3)" "$base_helpers" "$case_helpers" "$rate"
}

# helper_ms BEFORE AFTER FRAMES: the helper threads' CPU ms per frame between
# two helper_thread_ticks listings.
helper_ms() {
  awk -v hz="$(getconf CLK_TCK)" -v frames="$3" 'NR == FNR { before[$1] = $2; next }
    { n += $2 - before[$1] } END { printf "%.3f", n * 1000 / hz / frames }' "$1" "$2"
}

echo "lavapipe under Xvfb, 1700 x 900, no validation layer, $(nproc) cores, load average" \
  "$(cut -d' ' -f1-3 /proc/loadavg); $turns turns of ${turn_seconds} s each per pair"
start_side base --loop
printf '%-9s %8s %8s %7s %9s %9s %7s %9s %9s %10s\n' console 'fps off' 'fps case' ratio 'ms off' 'ms case' ratio \
  'helpers' 'helpers' 'states/s'
for each in off page pages50 stalled; do
  measure_pair "$each"
done
stop_side base
echo "(ms: process CPU per frame; helpers: the program's own helper threads' CPU ms per frame, off and case;"
echo " states/s: the updates a page receives a second while its show plays)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
