#!/usr/bin/env bash
# Installs every Debian package the build, the production and the tests need.
# Runs apt-get only when something is missing, so a second run costs nothing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libbenchmark-dev
  libglfw3-dev libvulkan-dev glslc libglm-dev
  libtoml11-dev nlohmann-json3-dev liblz4-dev libstb-dev libtinygltf-dev
  libmpg123-dev libsdl2-dev libmp3lame-dev fonts-dejavu-core
  mesa-vulkan-drivers vulkan-validationlayers vulkan-tools
  xvfb xauth xdotool x11-apps imagemagick libx11-dev
  clang libclang-rt-14-dev
  libcli11-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  pulseaudio pulseaudio-utils
  iproute2
  ola libola-dev
  libcpp-httplib-dev chromium chromium-driver python3-selenium
  dpkg-dev fakeroot lintian help2man systemd
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
