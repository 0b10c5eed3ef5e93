# How scripts/play.sh plays the production: "window" when a display is there
# (X11 or Wayland), "render" to a video file when there is none. Sourced.
play_choice() {
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo window
  else
    echo render
  fi
}
