#!/usr/bin/env bash
# Cost of the show console (zarmun --console PORT) on this machine, in a
# network namespace of the bench's own, under a virtual display with a sound
# server of its own, at 1700 x 900, no validation layer, in one run,
# alternating the cases A B C D A B C D:
#   - frames per second and CPU time per frame (the whole process, and its own
#     helper threads, among them the console's) with the console off, on with
#     one page reading /api/events, on with 50 pages, and on with one page
#     beside two stalled clients (one asks for /api/events and never reads,
#     one connects and sends nothing), and the ratios to "console off";
#   - the updates ("event: state") a second each page receives.
# Frames are counted by the lights datagrams; the pages are
# scripts/console_clients.py.
#   bash scripts/bench_console.sh [BUILD_DIR [ROUNDS]]  (as root; default: build/ beside scripts/, 2 rounds,
#   about a minute a round)
why_root="it makes a network namespace"
# shellcheck source=scripts/bench_namespace.sh
source "$(dirname "$(realpath "$0")")/bench_namespace.sh"

seconds=10
# shellcheck source=scripts/show_bench.sh
source scripts/show_bench.sh
no_layer=VK_LOADER_LAYERS_DISABLE=VK_LAYER_KHRONOS_validation
console_port=$((port + 1))
clients=scripts/console_clients.py
trap 'echo "bench_console.sh: a step failed; the program said:"; cat "$work/zarmun.txt"' ERR

# run_case CASE: one run of the show; prints "fps cpu-ms-per-frame
# helper-threads-ms-per-frame states-a-second" (the pages' mean, "-" without
# pages).
run_case() {
  local pages=0 stalled_pid=
  show_args=(--console "$console_port")
  case $1 in
    off) show_args=() ;;
    page) pages=1 ;;
    pages50) pages=50 ;;
    stalled)
      pages=1
      python3 "$clients" "$console_port" stalled &
      stalled_pid=$!
      ;;
  esac
  local pages_pid=
  if [ "$pages" -gt 0 ]; then
    python3 "$clients" "$console_port" pages "$pages" > "$work/pages.txt" &
    pages_pid=$!
  fi
  local fps cpu helpers
  read -r _ fps cpu helpers < <(run_zarmun "$no_layer")
  if [ "$1" != off ]; then
    grep -q "^console: http://127.0.0.1:$console_port/$" "$work/zarmun.txt" ||
      { echo "the console did not start:"; cat "$work/zarmun.txt"; exit 1; }
  fi
  [ -n "$stalled_pid" ] && { kill "$stalled_pid"; wait "$stalled_pid" || true; }
  local rate=-
  if [ -n "$pages_pid" ]; then
    # The pages end when the program closes their streams.
    wait "$pages_pid"
    [ "$(wc -l < "$work/pages.txt")" = "$pages" ] || { echo "the pages said:"; cat "$work/pages.txt"; exit 1; }
    rate=$(awk '$2 > 0 { s += $1 / $2; n++ } END { printf "%.1f", n ? s / n : 0 }' "$work/pages.txt")
  fi
  echo "$fps $cpu $helpers $rate"
}

echo "lavapipe under Xvfb, 1700 x 900, no validation layer, $(nproc) cores, load average" \
  "$(cut -d' ' -f1-3 /proc/loadavg); $seconds s of frames per run"
printf '%-6s %-9s %10s %14s %24s %16s\n' round console 'frames/s' 'CPU ms/frame' 'helper threads ms/frame' 'states/s a page'
cases=(off page pages50 stalled)
declare -A fps_of cpu_of helpers_of rate_of
for round in $(seq "$rounds"); do
  for each in "${cases[@]}"; do
    read -r fps cpu helpers rate < <(run_case "$each")
    fps_of[$each]+=" $fps" cpu_of[$each]+=" $cpu" helpers_of[$each]+=" $helpers" rate_of[$each]+=" $rate"
    printf '%-6s %-9s %10s %14s %24s %16s\n' "$round" "$each" "$fps" "$cpu" "$helpers" "$rate"
  done
done
# mean "A B ...": the mean of the figures, "-" left out.
mean() {
  local -a figures
  read -ra figures <<< "$1"
  printf '%s\n' "${figures[@]}" | awk '$1 != "-" { s += $1; n++ } END { if (n) printf "%.2f", s / n; else printf "-" }'
}
echo "means over $rounds rounds (ratios to the console off):"
printf '%-9s %16s %20s %24s %16s\n' console 'frames/s' 'CPU ms/frame' 'helper threads ms/frame' 'states/s a page'
for each in "${cases[@]}"; do
  fps=$(mean "${fps_of[$each]}") cpu=$(mean "${cpu_of[$each]}")
  printf '%-9s %16s %20s %24s %16s\n' "$each" "$fps ($(calc "$fps / $(mean "${fps_of[off]}")" 2))" \
    "$cpu ($(calc "$cpu / $(mean "${cpu_of[off]}")" 2))" "$(mean "${helpers_of[$each]}")" "$(mean "${rate_of[$each]}")"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
