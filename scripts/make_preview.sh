#!/usr/bin/env bash
# Makes the README's animated preview, docs/images/preview.gif: a few seconds
# of the production rendered by `zarmun --render` (the title rising over the
# planet), turned into a GIF with its own palette by ffmpeg.
#   bash scripts/make_preview.sh [BUILD_DIR]      (default: build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
preview=$PWD/docs/images/preview.gif
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" -j"$(nproc)" --target zarmun production_shaders production_tracks production_planet \
  production_textures production_music
(cd "$build/production" &&
  bash "$OLDPWD/tests/support/with_display.sh" env -u DISPLAY "$build/zarmun" --render "$work/preview.mp4" \
    --size 640x340 --fps 20 --from 0.8 --to 5.3 > /dev/null)
ffmpeg -v error -y -i "$work/preview.mp4" \
  -filter_complex "[0:v]scale=480:-2:flags=lanczos,split[a][b];[a]palettegen=max_colors=128[p];[b][p]paletteuse=dither=bayer:bayer_scale=4" \
  -loop 0 "$preview"
echo "wrote $preview ($(du -h "$preview" | cut -f1))"
