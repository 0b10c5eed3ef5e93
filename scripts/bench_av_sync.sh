#!/usr/bin/env bash
# Sound against lights on a real sound server: plays a production whose music
# clicks every 2 s and whose light tracks spell out the music position, to a
# PulseAudio null sink of its own, records the sink with parec, and prints
# how far each lights datagram is from the moment its music position was
# played (mean, spread, and the drift over the run). Takes about 2.5 minutes.
#   bash scripts/bench_av_sync.sh [BUILD_DIR]      (default: build/ beside scripts/)
set -euo pipefail
script=$(realpath "$0")
build=$(realpath "${1:-$(dirname "$script")/../build}")
cd "$(dirname "$script")/.."

if [ "${ZARMUN_BENCH_INSIDE:-}" != 1 ]; then
  cmake --build "$build" -j2 --target zarmun zarmun-av-sync-bench
  ZARMUN_BENCH_INSIDE=1 exec bash tests/support/with_display.sh \
    bash tests/support/with_sound_server.sh bash "$script" "$build"
fi

# The show as the crew runs it: no synchronization checks slowing the frames.
unset VK_LAYER_ENABLES
bench=$build/tests/bench/zarmun-av-sync-bench
# Another build of the program may be measured against the same fixture.
program=${ZARMUN_PROGRAM:-$build/zarmun}
work=$(mktemp -d)
recorder=
cleanup() {
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/sound"
parec --raw --format=s16le --rate=44100 --channels=2 --latency-msec=5 --device=zarmun.monitor \
  > "$work/sound" &
recorder=$!
# It lays the production out with the port it listens on, then says so.
"$bench" "$work/show" < "$work/sound" > "$work/figures.txt" 2> "$work/measure.log" &
measurer=$!
until grep -q listening "$work/measure.log" 2>/dev/null; do
  kill -0 "$measurer" 2>/dev/null || { cat "$work/measure.log" >&2; exit 1; }
  sleep 0.05
done

(cd "$work/show" && exec "$program") > "$work/zarmun.txt" 2>&1 || true
grep '^music:' "$work/zarmun.txt" || true
sleep 1
kill -INT "$recorder"
wait "$recorder" || true
recorder=
wait "$measurer"
cat "$work/figures.txt"
