#!/usr/bin/env bash
# Runs one command with a PulseAudio server of its own, playing into a null
# sink named "zarmun" (its monitor source "zarmun.monitor" records what was
# played). The server lives in a private runtime folder, so parallel tests
# each have theirs, and it is ended when the command ends, however it ends.
#   with_sound_server.sh COMMAND [ARG...]
set -uo pipefail

server_dir=$(mktemp -d)
chmod 700 "$server_dir"
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$server_dir"
}
trap cleanup EXIT

export PULSE_RUNTIME_PATH=$server_dir/runtime
export PULSE_STATE_PATH=$server_dir/state
mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
# As root the server warns that it is not meant to be run so; it runs.
HOME=$server_dir pulseaudio --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm -n \
  --load="module-null-sink sink_name=zarmun" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native" \
  >"$server_dir/server.log" 2>&1 &
server_pid=$!
export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native

for _ in $(seq 200); do
  [ -S "$PULSE_RUNTIME_PATH/native" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if ! [ -S "$PULSE_RUNTIME_PATH/native" ]; then
  echo "with_sound_server.sh: the PulseAudio server did not start:" >&2
  cat "$server_dir/server.log" >&2
  exit 1
fi

"$@"
