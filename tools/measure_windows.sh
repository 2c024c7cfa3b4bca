#!/usr/bin/env bash
# The Windows build under wine against the native program, side by side on one private Xvfb server,
# both playing into one private PulseAudio null sink: CPU during the show, and a recording of what
# the Windows build plays.
#
# Usage: tools/measure_windows.sh RUNS NATIVE_BUILD_DIR WINDOWS_BUILD_DIR XWD_COUNT [STREAM.raw]
#   NATIVE_BUILD_DIR   holds fireworks and the five samples (a release build)
#   WINDOWS_BUILD_DIR  holds fireworks.exe and the five samples (the windows preset)
#   XWD_COUNT          the end-to-end test's screenshot counter (build/tests/xwd_count)
#   STREAM.raw         where the last Windows run's recording goes: the sink's signed 16-bit stereo at
#                      48000 Hz from the key that starts the show, RECORD_SECONDS long
# The two take turns, run after run, so they share the machine's load alike. Prints each run, then
# the medians.
#   cpu %  CPU time over CPU_WINDOW seconds of the show, SHOW_WARMUP seconds after the key, as a
#          share of one core: for the native program all its threads; for the Windows build all
#          threads of every process of its wine prefix (the program, wineserver, and wine's own
#          services), so wine's overhead is counted
# Then: tools/sound_report.py STREAM.raw. On a busy machine the sound server may run dry: stretches
# of exact silence cut into a sound, heard as clicks, which raise the energy above 6 kHz; the
# script counts them in the recording, so that the figure can be read.
set -euo pipefail
export LC_ALL=C

runs=$1
native_dir=$(realpath "$2")
windows_dir=$(realpath "$3")
xwd_count=$(realpath "$4")
stream=${5:-}

SHOW_WARMUP=4      # seconds
CPU_WINDOW=5       # seconds
RECORD_SECONDS=20
TICKS=$(getconf CLK_TCK)

work=$(mktemp -d)
. "$(dirname "$0")/../tests/e2e/e2e_common.sh"
. "$(dirname "$0")/../tests/windows/wine_session.sh"
. "$(dirname "$0")/../tests/windows/recording.sh"
show_stop_signal=KILL
on_cleanup stop_recording
on_cleanup stop_wine_prefix
on_cleanup stop_pulse_sink
start_xvfb >/dev/null
start_pulse_sink "$work/pulse" || fail "no PulseAudio server"
start_wine_prefix "$work/prefix" || fail "wineboot failed"

# The pids whose environment names this wine prefix: the program, wineserver, wine's services.
prefix_pids() {
  local environ
  for environ in /proc/[0-9]*/environ; do
    # Processes of other users, or gone by now, cannot be read: not ours.
    { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && basename "$(dirname "$environ")"
  done
}

ticks_of() {   # PID...
  local pid total=0 t
  for pid in "$@"; do
    t=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)
    total=$((total + t))
  done
  echo "$total"
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One run; appends the CPU share to $work/<label>.
measure() {   # LABEL RUN
  local label=$1 run=$2 run_dir pids before after
  if [ "$label" = native ]; then
    fireworks=$native_dir/fireworks sample_dir=$native_dir
    run_dir=$(new_run_dir)
    start_and_find_window "$run_dir" SDL_AUDIODRIVER=pulseaudio
  else
    fireworks=$windows_dir/fireworks.exe sample_dir=$windows_dir
    run_dir=$(new_run_dir)
    (cd "$run_dir" && exec wine "$fireworks") >"$work/show.out" 2>"$work/show.err" &
    show_pid=$!
    wait_until "the window \"$TITLE\"" window_exists "$TITLE"
    window=$(window_named "$TITLE")
  fi
  wait_until "the title screen" title_shown 1000
  [ "$label" = windows ] && [ -n "$stream" ] && start_recording
  press "$window" space
  local started=$SECONDS
  sleep "$SHOW_WARMUP"
  if [ "$label" = native ]; then pids=("$show_pid"); else mapfile -t pids < <(prefix_pids); fi
  before=$(ticks_of "${pids[@]}")
  sleep "$CPU_WINDOW"
  after=$(ticks_of "${pids[@]}")
  local cpu
  cpu=$(awk -v t=$((after - before)) -v hz="$TICKS" -v s="$CPU_WINDOW" 'BEGIN {printf "%.1f", 100 * t / hz / s}')
  if [ "$label" = windows ] && [ -n "$stream" ]; then
    while ((SECONDS - started < RECORD_SECONDS)); do sleep 0.2; done
    stop_recording
    head -c $((RECORD_SECONDS * SINK_RATE * 4)) "$work/sound.raw" >"$stream"
  fi
  press "$window" Escape
  expect_exit 0
  echo "$cpu" >>"$work/$label"
  printf '%-8s run %d: cpu %5.1f %% of a core (%d processes)\n' "$label" "$run" "$cpu" "${#pids[@]}"
}

for ((run = 1; run <= runs; ++run)); do
  measure native "$run"
  measure windows "$run"
done
echo "medians of $runs runs:"
for label in native windows; do printf '%-8s cpu %s %%\n' "$label" "$(median <"$work/$label")"; done
[ -n "$stream" ] || exit 0
dropouts=$(python3 - "$stream" <<'PY'
import array, sys
left = array.array("h", open(sys.argv[1], "rb").read())[0::2]
count, i = 0, 0
while i < len(left):
    j = i
    while j < len(left) and left[j] == 0:
        j += 1
    if j > i and i > 0 and j < len(left) and abs(left[i - 1]) > 1000 and abs(left[j]) > 1000:
        count += 1
    i = max(j, i + 1)
print(count)
PY
)
echo "recording of the last Windows run: $stream ($dropouts dropouts: silence cut into a sound)"
