#!/usr/bin/env bash
# Cost of the DMX output on this machine, with a real lighting daemon (olad)
# in a network namespace of the bench's own (nothing leaves the machine; its
# network plugins find no interface), under a virtual display with a sound
# server of its own, at 1700 x 900, no validation layer, in one run:
#   - CPU time per frame of build/zarmun (the whole process, from /proc, and
#     its own helper threads, among them the DMX sender, from schedstat)
#     without and with a [dmx] table streaming to olad, alternating A B A B,
#     and the ratio;
#   - frames while olad is frozen (SIGSTOP) for several seconds: the lights
#     datagrams a second (one per frame) before, during and after the stall,
#     and the frames lost, (mean around - mean during) x stalled seconds,
#     against the same seconds of runs with olad left alone (the noise).
#   bash scripts/bench_dmx.sh [BUILD_DIR [ROUNDS]]  (as root; default: build/ beside scripts/, 2 rounds)
why_root="it makes a network namespace and starts olad as the user olad"
# shellcheck source=scripts/bench_namespace.sh
source "$(dirname "$(realpath "$0")")/bench_namespace.sh"

seconds=10
# shellcheck source=scripts/show_bench.sh
source scripts/show_bench.sh
no_layer=VK_LOADER_LAYERS_DISABLE=VK_LAYER_KHRONOS_validation

# olad refuses root: it runs as the user the ola package makes, with a
# configuration folder of its own, and ends with the bench.
olad_dir=$(mktemp -d)
chown olad "$olad_dir"
setpriv --reuid olad --regid "$(id -g olad)" --clear-groups \
  olad --config-dir "$olad_dir" --no-http --no-register-with-dns-sd -l 2 > "$olad_dir/output.txt" 2>&1 &
olad_pid=$!
trap 'kill -CONT "$olad_pid"; kill "$olad_pid"; wait "$olad_pid"; rm -rf "$work" "$olad_dir"' EXIT
# A step that fails ends the bench: say what the program and olad said.
trap 'echo "bench_dmx.sh: a step failed; the program said:"; cat "$work/zarmun.txt"; echo "olad said:"; cat "$olad_dir/output.txt"' ERR
for _ in $(seq 600); do
  (exec 3<> /dev/tcp/127.0.0.1/9010) 2> /dev/null && break
  sleep 0.1
done
(exec 3<> /dev/tcp/127.0.0.1/9010) 2> /dev/null || { echo "olad does not answer:"; cat "$olad_dir/output.txt"; exit 1; }

plain_config=$(cat "$work/config.toml")
with_dmx() { printf '%s\n\n[dmx]\n' "$plain_config" > "$work/config.toml"; }
without_dmx() { printf '%s\n' "$plain_config" > "$work/config.toml"; }
# The run with DMX must have streamed.
check_streamed() {
  grep -q '^DMX: streaming universe 1 to olad on port 9010$' "$work/zarmun.txt" ||
    { echo "the DMX run did not stream:"; cat "$work/zarmun.txt"; exit 1; }
}

echo "lavapipe under Xvfb, 1700 x 900, no validation layer, $(nproc) cores; $seconds s of frames per run"
printf '%-6s %-14s %10s %14s %24s\n' round run 'frames/s' 'CPU ms/frame' 'helper threads ms/frame'
declare -a plain_cpu dmx_cpu round_ratios plain_helpers dmx_helpers
for round in $(seq "$rounds"); do
  without_dmx
  read -r _ fps cpu helpers < <(run_zarmun "$no_layer")
  plain_cpu+=("$cpu")
  plain_helpers+=("$helpers")
  printf '%-6s %-14s %10s %14s %24s\n' "$round" "without DMX" "$fps" "$cpu" "$helpers"
  with_dmx
  read -r _ fps cpu helpers < <(run_zarmun "$no_layer")
  check_streamed
  dmx_cpu+=("$cpu")
  dmx_helpers+=("$helpers")
  printf '%-6s %-14s %10s %14s %24s\n' "$round" "DMX to olad" "$fps" "$cpu" "$helpers"
  round_ratios+=("$(calc "${dmx_cpu[-1]} / ${plain_cpu[-1]}" 3)")
done
mean() { printf '%s\n' "$@" | awk '{ s += $1 } END { printf "%.3f", s / NR }'; }
echo "CPU per frame, with DMX / without: $(calc "$(mean "${dmx_cpu[@]}") / $(mean "${plain_cpu[@]}")" 3)" \
  "(means $(mean "${dmx_cpu[@]}") / $(mean "${plain_cpu[@]}") ms); median of the rounds' ratios $(median "${round_ratios[@]}")"
# The sender thread is one of the helper threads: their difference is its cost.
echo "helper threads' CPU per frame: $(mean "${dmx_helpers[@]}") ms with DMX, $(mean "${plain_helpers[@]}") ms without;" \
  "the DMX sender's share $(calc "$(mean "${dmx_helpers[@]}") - $(mean "${plain_helpers[@]}")" 3) ms a frame"

# One run of before + stall + after seconds of datagrams counted a second,
# with DMX; olad frozen from second `before` for `stall` seconds when the
# argument is "frozen", left alone otherwise (the same seconds then measure
# the machine's own noise). Prints the counts and the frames lost.
before=5 stall=6 after=5
count_through_stall() {
  with_dmx
  start_show "$build/zarmun" "$no_layer"
  start_monitor "$work/stall.txt" --summary --timeout $((before + stall + after))
  local counting_from frozen_at thawed_at
  counting_from=$(now)
  sleep "$before"
  [ "$1" = frozen ] && kill -STOP "$olad_pid"
  frozen_at=$(now)
  sleep "$stall"
  [ "$1" = frozen ] && kill -CONT "$olad_pid"
  thawed_at=$(now)
  wait "$monitor_pid" || true
  stop_show
  check_streamed
  # A stall long enough to fill the connection is said, and so is its end.
  grep '^DMX: ' "$work/zarmun.txt" | sed 1d | sed "s/^/$1 the program also said: /"
  # Summary line i counts the datagrams of second [i - 1, i) from the
  # monitor's start; a second is "during" when it lies wholly in the stall,
  # "around" when wholly outside it, and left out when it straddles an edge.
  grep '^summary:' "$work/stall.txt" | head -n -1 | awk -v what="$1" -v from="$(calc "$frozen_at - $counting_from" 3)" \
    -v to="$(calc "$thawed_at - $counting_from" 3)" '
    { start = NR - 1; end = NR; counts = counts " " $2
      if (start >= from && end <= to) { during += $2; nd++ } else if (end <= from || start >= to) { around += $2; na++ } }
    END {
      printf "%-7s datagrams a second, seconds %.1f to %.1f marked:%s\n", what, from, to, counts
      printf "%-7s mean around %.1f a second, during %.1f (%d whole seconds): frames lost %.0f\n", what, around / na,
        during / nd, nd, (around / na - during / nd) * nd }'
}
echo "olad frozen (SIGSTOP) for $stall s in the middle of $((before + stall + after)) s, against runs where it is not:"
for round in $(seq "$rounds"); do
  count_through_stall frozen
  count_through_stall steady
done
