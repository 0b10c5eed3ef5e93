#!/usr/bin/env bash
# Renders the reference stills of tests/app/render/reference again, from the
# generated production at 425 x 225, with the software driver the tests use.
# Run it only after an intended change of the picture, look at the new
# pictures, and commit them with the change (whose message says the picture
# changed).
#   bash scripts/update_reference_stills.sh [BUILD_DIR]      (default: build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
reference=$PWD/tests/app/render/reference

cmake --build "$build" -j"$(nproc)" --target zarmun production_shaders production_tracks production_planet \
  production_textures production_music
mkdir -p "$reference"
for seconds in 3 30 60 110; do
  still=$reference/$(printf 'still_%03ds.png' "$seconds")
  # The display wrapper gives the tests' driver and fails on any validation message.
  (cd "$build/production" &&
    bash "$OLDPWD/tests/support/with_display.sh" env -u DISPLAY "$build/zarmun" --still "$seconds" "$still" \
      --size 425x225 > /dev/null)
  echo "wrote $still"
done
