# Sourced by the benches that time the show (bench_fps.sh, bench_first_frame.sh),
# already inside their display and sound server, with $build set: a folder of
# the production's own files whose configuration opens a 1700 x 900 window
# and sends the lights to lights-monitor on 127.0.0.1, and the steps that
# time a show in it.

monitor=$build/tools/lights-monitor/lights-monitor

# lay_out_show_folder DIR PORT [BUILD]: the production's files of BUILD
# (default $build) in DIR, linked, with a configuration of a 1700 x 900 window
# sending the lights to PORT on 127.0.0.1.
lay_out_show_folder() {
  local item
  for item in "${3:-$build}"/production/*; do
    [ "$(basename "$item")" = config.toml ] || ln -s "$item" "$1/"
  done
  printf '[window]\nwidth = 1700\nheight = 900\nfullscreen = false\n\n[lights]\nurl = "127.0.0.1"\nport = %d\n' \
    "$2" > "$1/config.toml"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
port=$((47000 + RANDOM % 2000))
lay_out_show_folder "$work" "$port"

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Starts lights-monitor with the given arguments; returns once it listens.
start_monitor() {
  local output=$1; shift
  "$monitor" "$port" "$@" > "$output" 2>&1 &
  monitor_pid=$!
  until grep -q listening "$output" 2>/dev/null; do sleep 0.05; done
}

# Arguments start_show gives the program (none: the show as shipped).
show_args=()

# start_show PROGRAM [VAR=VALUE ...]: starts the show in the folder with that
# environment and returns at its first lights datagram, with show_pid and
# first_frame_seconds (start to that datagram) set.
start_show() {
  local program=$1; shift
  start_monitor "$work/first.txt" --count 1 --timeout 120
  local start; start=$(now)
  # In a session of its own: a show stopped by side_by_side.sh must not get the
  # SIGHUP the system sends every process of a stopped group left orphaned.
  (cd "$work" && exec setsid env "$@" "$program" "${show_args[@]}" > "$work/zarmun.txt" 2>&1) &
  show_pid=$!
  wait "$monitor_pid"
  first_frame_seconds=$(calc "$(now) - $start" 3)
}

stop_show() { kill "$show_pid"; wait "$show_pid" 2>/dev/null || true; }

# "tid clock-ticks-on-CPU" of each of the program's own helper threads (named
# as the program; the main thread and the driver's named threads aside).
helper_thread_ticks() {
  local pid=$1 name task
  name=$(cat "/proc/$pid/comm")
  for task in /proc/"$pid"/task/*; do
    [ "$(basename "$task")" = "$pid" ] && continue
    [ "$(cat "$task/comm" 2>/dev/null)" = "$name" ] || continue
    # The fields after the name in parentheses: utime and stime are 12 and 13.
    echo "$(basename "$task") $(sed 's/.*) //' "$task/stat" 2>/dev/null | awk '{ print $12 + $13 }')"
  done
}

# One run of the production for $seconds s of frames, with the given
# environment (VAR=VALUE ...): prints "first-frame-seconds fps
# cpu-ms-per-frame helper-threads-cpu-ms-per-frame".
run_zarmun() {
  start_show "$build/zarmun" "$@"
  local pid=$show_pid

  start_monitor "$work/summary.txt" --summary --timeout "$seconds"
  local ticks_before; ticks_before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  helper_thread_ticks "$pid" > "$work/helpers-before.txt"
  wait "$monitor_pid" || true
  local ticks_after; ticks_after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  helper_thread_ticks "$pid" > "$work/helpers-after.txt"
  stop_show

  # Whole seconds only: the last summary line may cover part of one.
  local frames seconds_counted
  read -r frames seconds_counted < <(grep '^summary:' "$work/summary.txt" | head -n -1 |
    awk '{ n += $2; s += 1 } END { print n + 0, s + 0 }')
  local hz; hz=$(getconf CLK_TCK)
  # Threads that ended in between are not counted; those that began count whole.
  local helper_ticks
  helper_ticks=$(awk 'NR == FNR { before[$1] = $2; next } { n += $2 - before[$1] } END { print n + 0 }' \
    "$work/helpers-before.txt" "$work/helpers-after.txt")
  echo "$first_frame_seconds $(calc "$frames / $seconds_counted" 1)" \
    "$(calc "($ticks_after - $ticks_before) * 1000 / $hz / ($frames)" 2) $(calc "$helper_ticks * 1000 / $hz / $frames" 3)"
}

# On a fresh Xvfb, presenting a 1700 x 900 frame costs more than drawing the
# two-pass reference's, until a window of that size has been shown once (one
# vkcube frame will do; why is not known). Every run is then bound by the
# programs' own work, as on a real display, not by the display.
warm_up_display() { vkcube --width 1700 --height 900 --present_mode 0 --c 1 > /dev/null 2>&1; }
warm_up_display
