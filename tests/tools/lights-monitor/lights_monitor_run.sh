#!/usr/bin/env bash
# Runs the real lights-monitor on a free port and sends it datagrams made
# here byte by byte (independently of our datagram builder): one sound, one
# with its ids out of order. Checks the lines it prints and its exit status.
# Also: a port that is not a decimal number from 0 to 65535 is refused in
# one line, and a port in use is named with the reason.
#   lights_monitor_run.sh PATH/TO/lights-monitor
set -uo pipefail
monitor=$1
work=$(mktemp -d)
monitor_pid=
cleanup() {
  [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$monitor" 0 --count 2 --timeout 10 > "$work/output.txt" &
monitor_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on UDP port \([0-9]*\)$/\1/p' "$work/output.txt")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "lights-monitor did not say its port"; exit 1; }

# refused PORT LINE...: the monitor ends at once with status 2 and exactly
# these lines on standard error, nothing on standard output.
refused() {
  local argument=$1; shift
  local expected status
  expected=$(printf '%s\n' "$@")
  "$monitor" "$argument" --timeout 5 > "$work/refused.out" 2> "$work/refused.err"
  status=$?
  if [ "$status" != 2 ] || [ "$(cat "$work/refused.err")" != "$expected" ] || [ -s "$work/refused.out" ]; then
    echo "lights-monitor \"$argument\": status $status, expected 2, and:"
    cat "$work/refused.out" "$work/refused.err"
    exit 1
  fi
}
usage="usage: lights-monitor <port> [--count N] [--summary] [--timeout SECONDS]
  <port>  the UDP port to listen on, 1 to 65535, or 0 for any free port (printed)"
for bad in -1 65536 70000 "" 0x10 abc " 5" +5; do
  refused "$bad" "lights-monitor: the port must be a decimal number from 1 to 65535, or 0 for any free port, not \"$bad\"" "$usage"
done
refused "$port" "lights-monitor: cannot listen on UDP port $port: Address already in use"

# datagram FILE WORD...: the header, then one entry per id among the words;
# "colour R G B" sets the colour of the ids that follow it.
datagram() {
  local file=$1; shift
  printf '\x01\x00Mirvo\x00' > "$file"
  local red=0 green=0 blue=0
  while [ $# -gt 0 ]; do
    if [ "$1" = colour ]; then red=$2 green=$3 blue=$4; shift 4; continue; fi
    printf -v entry '\\x01\\x%02x\\x00\\x%02x\\x%02x\\x%02x' "$1" "$red" "$green" "$blue"
    printf "$entry" >> "$file"
    shift
  done
}
datagram "$work/good.bin" colour 200 200 200 0 1 2 23 22 21 20 19 colour 186 147 104 8 9 10 11 12 13 \
  colour 0 0 0 3 4 5 6 7 colour 93 73 52 14 15 16 17 18
datagram "$work/bad.bin" colour 0 0 0 0 1 2 22 23 21 20 19 8 9 10 11 12 13 3 4 5 6 7 14 15 16 17 18
[ "$(stat -c %s "$work/good.bin")" = 152 ] || { echo "the test's own datagram is not 152 bytes"; exit 1; }

# cat writes each file with one write: one datagram each.
cat "$work/good.bin" > "/dev/udp/127.0.0.1/$port"
cat "$work/bad.bin" > "/dev/udp/127.0.0.1/$port"
wait "$monitor_pid"
status=$?
monitor_pid=

expected="listening on UDP port $port
front 200 200 200 back 186 147 104 left 0 0 0 right 93 73 52
bad datagram: entry 3 (offset 26) has light id 22, expected 23"
if [ "$(cat "$work/output.txt")" != "$expected" ]; then
  echo "unexpected output:"; cat "$work/output.txt"; exit 1
fi
[ "$status" = 1 ] || { echo "exit status $status, expected 1 after a bad datagram"; exit 1; }
echo "lights-monitor printed both datagrams as expected"
