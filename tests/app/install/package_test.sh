#!/usr/bin/env bash
# The Debian package, made from the build as `--target package` makes it and
# unpacked into a temporary root: what it holds and declares, the unpacked
# program playing the unpacked production (a still, and a short video through
# the unpacked video module), the installed production and site settings
# found under that root from an empty folder, lintian, and the systemd user
# unit. Run under with_display.sh.
#   package_test.sh BUILD_DIR INSTALLED_PRODUCTION SITE_SETTINGS
set -uo pipefail
build=$1
installed=$2 # /usr/share/zarmun/production
site=$3      # /etc/zarmun/config.toml

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# CPack alone: it installs what the build made, and builds nothing while other
# tests run the build's programs.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAILED: cpack"
  exit 1
fi
debs=("$work"/out/zarmun_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAILED: not one package: ${debs[*]}"; exit 1; }
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAILED: dpkg-deb -x"; exit 1; }

# What it holds.
for file in usr/bin/zarmun usr/bin/track-compiler usr/bin/track-dump usr/bin/lights-monitor \
  usr/lib/zarmun/zarmun-video.so "${site#/}" usr/share/man/man1/zarmun.1.gz \
  usr/share/applications/zarmun.desktop usr/lib/systemd/user/zarmun-installation.service \
  "${installed#/}/shaders/flowmap.vert.spv" "${installed#/}/assets_export/space_noise.mp3" \
  "${installed#/}/sync_LightRight.track"; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
[ -e "$root/${installed#/}/config.toml" ] && fail "the installed production holds settings of its own"
tracks=$(find "$root/${installed#/}" -maxdepth 1 -name 'sync_*.track' | wc -l)
[ "$tracks" -eq 14 ] || fail "$tracks track files installed, not 14"
file "$root/usr/bin/zarmun" | grep -q 'not stripped' && fail "zarmun is not stripped"
zcat "$root/usr/share/man/man1/zarmun.1.gz" | grep -q '^Check the Vulkan device' || fail "the man page lacks --check"

# What it declares: the settings a conffile, dependencies from the binaries.
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$work/conffiles" 2>/dev/null
[ "$(cat "$work/conffiles")" = "$site" ] || fail "conffiles is \"$(cat "$work/conffiles")\", not $site"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libvulkan1 libglfw3 libsdl2 libmpg123 libola libavcodec; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# The unpacked program plays the unpacked production from elsewhere.
mkdir -p "$work/elsewhere"
cd "$work/elsewhere" || exit 1
"$root/usr/bin/zarmun" --production "$root/${installed#/}" --config "$root/$site" --still 30 still.png \
  --size 320x180 >"$work/still.log" 2>&1 || fail "the still: $(cat "$work/still.log")"
[ -s still.png ] || fail "no still.png"
"$root/usr/bin/zarmun" --production "$root/${installed#/}" --config "$root/$site" --render clip.mp4 \
  --fps 5 --from 30 --to 30.6 --size 160x96 >"$work/video.log" 2>&1 || fail "the video: $(cat "$work/video.log")"
[ -s clip.mp4 ] || fail "no clip.mp4 (the video module was not found): $(cat "$work/video.log")"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 clip.mp4)
[ "$frames" = 3 ] || fail "the video holds $frames frames, not 3"
# With no production here and no options, the installed one with the site settings.
ZARMUN_TEST_ROOT=$root "$root/usr/bin/zarmun" --still 30 found.png --size 160x90 >"$work/found.log" 2>&1 ||
  fail "the installed production: $(cat "$work/found.log")"
head -n 1 "$work/found.log" | grep -qxF "Production: $root$installed; settings: $root$site" ||
  fail "the first line names not the installed production and site settings: $(head -n 1 "$work/found.log")"
[ -s found.png ] || fail "no found.png"

# lintian: no error (its warnings are printed for the record).
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
sed 's/^/lintian: /' "$work/lintian.log"

# The user unit, as systemd reads it, with its program where it was unpacked.
unit=$work/zarmun-installation.service
sed "s|^ExecStart=/usr/bin/zarmun |ExecStart=$root/usr/bin/zarmun |" \
  "$root/usr/lib/systemd/user/zarmun-installation.service" >"$unit"
grep -qx "ExecStart=$root/usr/bin/zarmun --loop --fullscreen" "$unit" || fail "ExecStart is not zarmun --loop --fullscreen"
grep -qx 'Restart=on-failure' "$unit" || fail "the unit does not restart on failure"
grep -qx 'StandardOutput=journal' "$unit" || fail "the unit does not log to the journal"
systemd-analyze verify --man=no "$unit" >"$work/verify.log" 2>&1 || fail "systemd-analyze verify: $(cat "$work/verify.log")"
[ -s "$work/verify.log" ] && fail "systemd-analyze verify says: $(cat "$work/verify.log")"

[ "$failures" -eq 0 ] && echo "the package: contents, declarations, a still, a video, the lookup, lintian and the unit as expected"
exit $((failures > 0))
