#!/usr/bin/env bash
# play.sh's choice: a window with an X11 or a Wayland display, a render to a
# file with neither (an empty setting counts as none).
set -uo pipefail
source "$(dirname "$0")/../../scripts/play_choice.sh"

failures=0
expect() { # the expected choice, then the environment
  local expected=$1
  shift
  local got
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" bash -c 'source "$0"; play_choice' \
    "$(dirname "$0")/../../scripts/play_choice.sh")
  if [ "$got" != "$expected" ]; then
    echo "with [$*]: expected $expected, got $got"
    failures=$((failures + 1))
  fi
}

expect render
expect render DISPLAY=
expect render WAYLAND_DISPLAY=
expect window DISPLAY=:0
expect window WAYLAND_DISPLAY=wayland-0
expect window DISPLAY=:3 WAYLAND_DISPLAY=wayland-0
expect window DISPLAY= WAYLAND_DISPLAY=wayland-1

# play.sh takes its choice from this function and renders to build/zarmun.mp4.
play=$(dirname "$0")/../../scripts/play.sh
grep -q '^source scripts/play_choice.sh$' "$play" || { echo "play.sh does not source the choice"; failures=$((failures + 1)); }
grep -q '"$(play_choice)" = render' "$play" || { echo "play.sh does not ask play_choice"; failures=$((failures + 1)); }
grep -q '/zarmun.mp4$' "$play" || { echo "play.sh does not render to build/zarmun.mp4"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "play_choice: 7 environments and play.sh's use as expected"
exit $((failures > 0))
