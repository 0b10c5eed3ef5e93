#!/usr/bin/env bash
# Speed of the production on this machine's software Vulkan driver (lavapipe)
# under a virtual display, with a sound server of its own, in one run:
#   - frames per second of build/zarmun at 1700 x 900 (its lights datagrams
#     count the frames) against the two-pass reference (the production's two
#     passes with nothing in them, tests/bench/two_pass) and vkcube at the
#     same size, alternating A B A B, and the ratios;
#   - the time from start to the first frame;
#   - CPU time per frame: the whole process (driver rendering included) from
#     /proc, and our own recording of a frame from zarmun-frame-bench;
#   - frames per second of a render to a video file (zarmun --render) at the
#     same size, with no window: steady (from its 10 % line to its 100 %
#     line) and over the whole run, start-up and file finishing included.
#   bash scripts/bench_fps.sh [BUILD_DIR [ROUNDS]]  (default: build/ beside scripts/, 2 rounds)
# The machine's pace drifts from round to round: besides the ratio of the
# means, each round's ratio (its runs follow one another) and their median.
# shellcheck source=scripts/bench_arguments.sh
source "$(dirname "$(realpath "$0")")/bench_arguments.sh"

if [ "${ZARMUN_BENCH_INSIDE:-}" != 1 ]; then
  cmake --build "$build" -j2
  # A show machine has a sound device: the music plays to a null sink.
  ZARMUN_BENCH_INSIDE=1 exec bash tests/support/with_display.sh bash tests/support/with_sound_server.sh \
    bash "$script" "$build" "$rounds"
fi

seconds=10
# shellcheck source=scripts/show_bench.sh
source scripts/show_bench.sh

# vkcube frames per second, start-up cost removed: two frame counts, one run each.
run_vkcube() {
  local short=100 long=1100 start middle end
  start=$(now)
  vkcube --width 1700 --height 900 --present_mode 0 --c "$short" > /dev/null 2>&1
  middle=$(now)
  vkcube --width 1700 --height 900 --present_mode 0 --c "$long" > /dev/null 2>&1
  end=$(now)
  calc "($long - $short) / (($end - $middle) - ($middle - $start))" 1
}

# The two-pass reference (tests/bench/two_pass): "frames/s cpu-ms-per-frame".
run_two_pass() {
  "$build/tests/bench/two_pass/zarmun-two-pass" --size 1700x900 --frames 400 | awk '{ print $9, $11 }'
}

# One render of render_seconds of the production at 60 frames/s: prints
# "steady-fps whole-run-fps". Its progress lines (one per tenth when not on a
# terminal) are stamped as they come.
render_seconds=5
run_render() {
  local start end
  start=$(now)
  (cd "$work" && exec env -u DISPLAY "$@" "$build/zarmun" --render "$work/bench.mp4" --size 1700x900 \
    --from 30 --to $((30 + render_seconds))) 2>&1 |
    while IFS= read -r line; do echo "$(now) $line"; done > "$work/render.txt"
  end=$(now)
  local frames=$((render_seconds * 60))
  awk -v frames="$frames" -v whole="$(calc "$end - $start" 3)" '
    / frame [0-9]+ of / { t[++n] = $1; done[n] = $3 }
    END { printf "%.1f %.1f\n", (done[n] - done[1]) / (t[n] - t[1]), frames / whole }' "$work/render.txt"
}

echo "lavapipe under Xvfb, 1700 x 900, $(nproc) cores; $seconds s of frames per production run"
printf '%-6s %-34s %10s\n' round run 'frames/s'
declare -a zarmun_fps plain_fps two_pass_fps vkcube_fps render_fps plain_render_fps round_ratios plain_round_ratios
for round in $(seq "$rounds"); do
  read -r first fps cpu _ < <(run_zarmun)
  zarmun_fps+=("$fps")
  printf '%-6s %-34s %10s   first frame after %s s, process CPU %s ms/frame\n' \
    "$round" "zarmun (validation layer on)" "$fps" "$first" "$cpu"
  read -r first fps cpu _ < <(run_zarmun VK_LOADER_LAYERS_DISABLE=VK_LAYER_KHRONOS_validation)
  plain_fps+=("$fps")
  printf '%-6s %-34s %10s   first frame after %s s, process CPU %s ms/frame\n' \
    "$round" "zarmun (no validation layer)" "$fps" "$first" "$cpu"
  read -r fps cpu < <(run_two_pass)
  two_pass_fps+=("$fps")
  printf '%-6s %-34s %10s   process CPU %s ms/frame\n' "$round" "two-pass reference" "$fps" "$cpu"
  round_ratios+=("$(calc "${zarmun_fps[-1]} / $fps" 3)")
  plain_round_ratios+=("$(calc "${plain_fps[-1]} / $fps" 3)")
  printf '%-6s %-34s %10s   (no validation layer: %s)\n' "$round" "ratio zarmun / two-pass" \
    "${round_ratios[-1]}" "${plain_round_ratios[-1]}"
  fps=$(run_vkcube)
  vkcube_fps+=("$fps")
  printf '%-6s %-34s %10s\n' "$round" "vkcube --present_mode 0" "$fps"
  read -r fps whole < <(run_render)
  render_fps+=("$fps")
  printf '%-6s %-34s %10s   %s over the whole run\n' "$round" "zarmun --render (validation on)" "$fps" "$whole"
  read -r fps whole < <(run_render VK_LOADER_LAYERS_DISABLE=VK_LAYER_KHRONOS_validation)
  plain_render_fps+=("$fps")
  printf '%-6s %-34s %10s   %s over the whole run\n' "$round" "zarmun --render (no validation)" "$fps" "$whole"
done

mean() { printf '%s\n' "$@" | awk '{ s += $1 } END { printf "%.1f", s / NR }'; }
echo "mean: zarmun $(mean "${zarmun_fps[@]}") (no validation layer $(mean "${plain_fps[@]}")), vkcube $(mean "${vkcube_fps[@]}")"
echo "ratio zarmun / two-pass reference: $(calc "$(mean "${zarmun_fps[@]}") / $(mean "${two_pass_fps[@]}")" 3)" \
  "(no validation layer: $(calc "$(mean "${plain_fps[@]}") / $(mean "${two_pass_fps[@]}")" 3));" \
  "median of the rounds' ratios $(median "${round_ratios[@]}")" \
  "(no validation layer: $(median "${plain_round_ratios[@]}"))"
echo "ratio zarmun / vkcube: $(calc "$(mean "${zarmun_fps[@]}") / $(mean "${vkcube_fps[@]}")" 3)" \
  "(no validation layer: $(calc "$(mean "${plain_fps[@]}") / $(mean "${vkcube_fps[@]}")" 3))"

echo "render / show: $(calc "$(mean "${render_fps[@]}") / $(mean "${zarmun_fps[@]}")" 2)" \
  "(no validation layer: $(calc "$(mean "${plain_render_fps[@]}") / $(mean "${plain_fps[@]}")" 2))"

echo "our own CPU work per frame (in process, no validation layer):"
VK_LOADER_LAYERS_DISABLE=VK_LAYER_KHRONOS_validation "$build/tests/bench/zarmun-frame-bench" \
  --benchmark_format=console 2>/dev/null | grep -E '^(record_frame|draw_frame)'
