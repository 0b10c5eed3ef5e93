# Sourced first by the benches that run as root in a network namespace of
# their own (bench_dmx.sh, bench_console.sh), with why_root set: takes their
# arguments [BUILD_DIR [ROUNDS]], builds, and runs the bench again inside a
# new network namespace under a virtual display with a sound server of its
# own; there it brings the loopback up and returns, with script, build and
# rounds set.
# shellcheck source=scripts/bench_arguments.sh
source "$(dirname "$(realpath "$0")")/bench_arguments.sh"

if [ "${ZARMUN_BENCH_INSIDE:-}" != 1 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "$(basename "$script"): run it as root: $why_root" >&2
    exit 1
  fi
  cmake --build "$build" -j2
  ZARMUN_BENCH_INSIDE=1 exec unshare -n bash tests/support/with_display.sh bash tests/support/with_sound_server.sh \
    bash "$script" "$build" "$rounds"
fi
ip link set lo up
