# Sourced after show_bench.sh by the benches that compare two shows side by
# side (bench_console.sh): both play at once, taking turns of $turn_seconds
# with the other one stopped (SIGSTOP), so whatever else the machine does
# falls on both alike. Restarting a show per case and round swings by 5-10 %
# here, more than the differences measured. Each show has a virtual display
# of its own: on one screen the window on top would cost the display more
# than the one it hides.

turn_seconds=1.5

# start_side NAME [ARG ...]: starts a show with those arguments in a folder
# of its own (lights on a port of its own) on a display of its own, waits for
# its first frame and stops it; sets side_pid[NAME] and side_port[NAME]. The
# show is $build's, or that of the build folder set in side_build[NAME].
declare -A side_pid=() side_port=() side_seconds=() side_frames=() side_xvfb=() side_build=()
start_side() {
  local name=$1; shift
  local work="$work/$name" port=$((port + 10 + ${#side_pid[@]})) show_build=${side_build[$name]:-$build}
  mkdir -p "$work"
  lay_out_show_folder "$work" "$port" "$show_build"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  side_xvfb[$name]=$!
  until grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do sleep 0.05; done
  local display=":$(cat "$work/display")"
  DISPLAY=$display warm_up_display
  show_args=("$@")
  start_show "$show_build/zarmun" "$no_layer" "DISPLAY=$display"
  kill -STOP "$show_pid"
  side_pid[$name]=$show_pid side_port[$name]=$port side_seconds[$name]=0 side_frames[$name]=0
}

# take_turns A B TURNS: the two shows play in turns, A B B A A B ..., TURNS
# turns each; adds each one's time played to side_seconds and its frames
# (datagrams counted) to side_frames. Both are stopped again at the end.
take_turns() {
  local a=$1 b=$2 turns=$3 name start
  local timeout; timeout=$(calc "2 * $turns * ($turn_seconds + 0.1) + 3" 0)
  local monitors=()
  for name in "$a" "$b"; do
    "$monitor" "${side_port[$name]}" --summary --timeout "$timeout" > "$work/$name.count" 2>&1 &
    monitors+=($!)
  done
  sleep 0.5 # both listening
  local order=("$a" "$b")
  for ((turn = 0; turn < turns; turn++)); do
    for name in "${order[@]}"; do
      start=$(now)
      kill -CONT "${side_pid[$name]}"
      sleep "$turn_seconds"
      kill -STOP "${side_pid[$name]}"
      side_seconds[$name]=$(calc "${side_seconds[$name]} + $(now) - $start" 3)
    done
    order=("${order[1]}" "${order[0]}")
  done
  wait "${monitors[@]}" || true # they end by their timeout
  for name in "$a" "$b"; do
    side_frames[$name]=$((side_frames[$name] + $(grep '^summary:' "$work/$name.count" | awk '{ n += $2 } END { print n + 0 }')))
  done
}

# cpu_ticks NAME: the show's clock ticks on the CPU so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/${side_pid[$1]}/stat"; }

# stop_side NAME: ends the show and its display.
stop_side() {
  kill "${side_pid[$1]}"
  kill -CONT "${side_pid[$1]}"
  wait "${side_pid[$1]}" 2>/dev/null || true
  kill "${side_xvfb[$1]}"
  wait "${side_xvfb[$1]}" 2>/dev/null || true
}
