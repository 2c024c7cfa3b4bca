# Recording what the PulseAudio null sink of wine_session.sh plays, sourced by the Windows tests
# after wine_session.sh: start_recording, stop_recording, and checks of the recording so far.

recorder_pid=""
start_recording() {
  parec -d show.monitor --format=s16le --rate="$SINK_RATE" --channels=2 --raw >"$work/sound.raw" 2>"$work/parec.log" &
  recorder_pid=$!
}

stop_recording() {
  [ -n "$recorder_pid" ] || return 0
  kill "$recorder_pid" 2>/dev/null || true
  wait "$recorder_pid" 2>/dev/null || true
  recorder_pid=""
}

# Peak and clipped samples of the recording so far: "PEAK CLIPPED" (16-bit signed stereo).
sound_levels() {
  python3 - "$work/sound.raw" <<'PY'
import array, sys
data = open(sys.argv[1], "rb").read()
samples = array.array("h", data[: len(data) // 2 * 2])
peak = max((abs(s) for s in samples), default=0)
print(peak, sum(1 for s in samples if s in (32767, -32768)))
PY
}

# A launch's sound peaks at about -6 dBFS; the null sink records exact silence between sounds.
launch_heard() {
  local peak clipped
  read -r peak clipped < <(sound_levels)
  ((peak > 2000))
}
