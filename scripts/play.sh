#!/usr/bin/env bash
# Installs what is missing, builds the program and its content, and plays the
# production from build/production/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cd build/production
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: playing under a virtual display (Xvfb) instead."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ../zarmun
fi
exec ../zarmun
