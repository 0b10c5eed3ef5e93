#!/usr/bin/env bash
# Motion of two builds of the show compared: each renders the same frames of a
# short clip (60 a second, 1700 x 900, each a lossless still), and for every
# frame the script prints, over a patch of the planet's surface below the
# title, how far it is from the frame before (the temporal difference: a
# shimmer, such as unfiltered texture reads on a turning planet, raises it)
# for A and for B, and how far B's frame is from A's. The frames and, for the
# clip's middle, the patch of both enlarged beside their temporal
# differences are left in OUTPUT for looking at.
#   bash scripts/motion_compare.sh A B OUTPUT [FROM [SECONDS]]
#     (A and B: build folders, each with zarmun and production/; the clip
#     starts at FROM, default 40 s, and lasts SECONDS, default 3)
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/.."
[ $# -ge 3 ] || { echo "usage: bash scripts/motion_compare.sh A B OUTPUT [FROM [SECONDS]]" >&2; exit 64; }
a=$(realpath "$1") b=$(realpath "$2") output=$(realpath -m "$3")
from=${4:-40} seconds=${5:-3}
frames=$((seconds * 60))
display=$PWD/tests/support/with_display.sh
patch=300x200+650+540 # on the planet in the default clip, clear of the title

# render_clip BUILD FOLDER: the clip's frames as FOLDER/NNN.png.
render_clip() {
  mkdir -p "$2"
  local i
  for ((i = 0; i <= frames; i++)); do
    (cd "$1/production" && bash "$display" env -u DISPLAY "$1/zarmun" --still "$(awk "BEGIN { printf \"%.6f\", $from + $i / 60 }")" \
      "$2/$(printf %03d "$i").png" --size 1700x900 > /dev/null)
  done
}

# mean_difference X Y: mean absolute difference per channel value (of 255)
# over the patch.
mean_difference() {
  convert "$1" "$2" -crop "$patch" +repage -alpha off -compose difference -composite -format '%[fx:mean*255]' info:
}

[ -d "$output/A" ] || render_clip "$a" "$output/A" # frames already there are used again
[ -d "$output/B" ] || render_clip "$b" "$output/B"
echo "frame  A: from the frame before  B: from the frame before  B from A"
sum_a=0 sum_b=0 sum_ab=0
for ((i = 1; i <= frames; i++)); do
  this=$(printf %03d "$i") before=$(printf %03d "$((i - 1))")
  ta=$(mean_difference "$output/A/$before.png" "$output/A/$this.png")
  tb=$(mean_difference "$output/B/$before.png" "$output/B/$this.png")
  ab=$(mean_difference "$output/A/$this.png" "$output/B/$this.png")
  printf '%5d %25.3f %25.3f %9.3f\n' "$i" "$ta" "$tb" "$ab"
  read -r sum_a sum_b sum_ab < <(awk "BEGIN { print $sum_a + $ta, $sum_b + $tb, $sum_ab + $ab }")
done
awk "BEGIN { printf \"mean  %25.3f %25.3f %9.3f  (B's temporal difference / A's: %.3f)\n\", \
  $sum_a / $frames, $sum_b / $frames, $sum_ab / $frames, $sum_b / $sum_a }"

# For the eye: the patch, enlarged 4 times without smoothing, A above B, each
# beside its temporal difference (amplified 8 times).
middle=$(printf %03d "$((frames / 2))") next=$(printf %03d "$((frames / 2 + 1))")
for side in A B; do
  convert "$output/$side/$middle.png" -crop "$patch" +repage -scale 400% "$output/$side-crop.png"
  convert "$output/$side/$middle.png" "$output/$side/$next.png" -crop "$patch" +repage -alpha off \
    -compose difference -composite -evaluate multiply 8 -scale 400% "$output/$side-motion.png"
done
convert \( "$output/A-crop.png" "$output/A-motion.png" +append \) \
  \( "$output/B-crop.png" "$output/B-motion.png" +append \) -append "$output/compare.png"
echo "look at $output/compare.png (A above B; each frame beside its change to the next, x8)"
