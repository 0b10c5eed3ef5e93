#!/usr/bin/env bash
# Runs one command under its own virtual X display with Mesa's software Vulkan
# driver. The command fails the test when it fails, and also when anything it
# printed is a validation-layer message.
#   with_display.sh COMMAND [ARG...]
set -uo pipefail

runtime_dir=$(mktemp -d)
chmod 700 "$runtime_dir"
export XDG_RUNTIME_DIR=$runtime_dir
lavapipe_icd=$(ls /usr/share/vulkan/icd.d/lvp_icd.*.json 2>/dev/null | head -n 1)
[ -n "$lavapipe_icd" ] && export VK_ICD_FILENAMES=$lavapipe_icd
# The validation layer also checks synchronization (hazards between GPU
# accesses, which the other checks do not see).
preload=()
if [ "${ZARMUN_SANITIZED:-}" = 1 ]; then
  # Under LeakSanitizer (set by a sanitized build's ctest), libraries the
  # Vulkan loader unloads at vkDestroyInstance leave their memory behind
  # unnamed, past any suppression. The driver stays loaded to the end, and
  # the synchronization checks, whose memory the layer loses so, are left to
  # the unsanitized build.
  driver=$(sed -n 's/.*"library_path": *"\([^"]*\)".*/\1/p' "$lavapipe_icd")
  preload=(env LD_PRELOAD="$driver")
else
  export VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT
fi

xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$runtime_dir"
}
trap cleanup EXIT

# Tests run in parallel: Xvfb picks a free display number itself, holding
# it by its lock file, and writes it to the file once it accepts clients.
# (Choosing a number here and then looking for its socket could find another
# test's server, and two tests would share a screen.) -noreset: by default the
# server resets when its last client leaves, and a program connecting during
# the reset is left waiting or refused, as one started right after another.
display_file=$runtime_dir/display
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 400); do
  if grep -q '^[0-9][0-9]*$' "$display_file" 2>/dev/null; then
    display=":$(cat "$display_file")"
    break
  fi
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "with_display.sh: could not start Xvfb" >&2
  exit 1
fi
export DISPLAY=$display

output=$runtime_dir/output.txt
"${preload[@]}" "$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}

# Our debug messenger prints "[WARNING: ...]" / "[ERROR: ...]"; messages the
# layer reports while no messenger exists (at device destruction, after the
# messenger is gone) come in the layer's own format with a VUID, UNASSIGNED or
# SYNC-HAZARD id.
if grep -qE '^\[(WARNING|ERROR): |VUID-|UNASSIGNED-|SYNC-HAZARD|Validation (Error|Warning)' "$output"; then
  echo "with_display.sh: validation messages were printed (above); failing the test" >&2
  exit 1
fi
exit "$status"
