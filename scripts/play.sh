#!/usr/bin/env bash
# Installs what is missing, builds the program and its content, and plays the
# production from build/production/; with no display, renders it to
# build/zarmun.mp4 instead, showing its progress.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/play_choice.sh
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cd build/production
if [ "$(play_choice)" = render ]; then
  video=$(cd .. && pwd)/zarmun.mp4
  echo "No display found: rendering the production to $video instead of playing it."
  ../zarmun --render "$video"
  echo "The production is in $video (play it with any video player)."
  exit 0
fi
exec ../zarmun
