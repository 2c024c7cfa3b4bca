# What the Windows tests run wine in, sourced by them: a private wine prefix with a wineserver of its
# own, and a private PulseAudio server whose only sink records nowhere (a null sink), paced in real
# time, for wine's sound output. Each stop function ends only what its start function started.
#
# A wineserver keeps the screen size of the X display it started on: start the X server and export
# DISPLAY before start_wine_prefix. Start the sound server first as well: wine's sound driver looks
# for it when the prefix is made.

# Makes the prefix (without the Mono and Gecko installers) and exports what wine needs.
start_wine_prefix() {   # DIRECTORY (made; must not exist)
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >"$WINEPREFIX.boot.log" 2>&1
}

# Ends the prefix's wineserver, and with it every wine process of the prefix, and removes the prefix.
stop_wine_prefix() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$WINEPREFIX.boot.log"
}

pulse_pid=""
SINK_RATE=48000   # the rate the show's sound stream has, so nothing between resamples it

# A PulseAudio server on a socket in DIRECTORY with one null sink, "show"; exports PULSE_SERVER.
# Its monitor source, show.monitor, is what the sink plays.
start_pulse_sink() {   # DIRECTORY (made)
  local dir=$1
  mkdir -p "$dir/runtime" "$dir/.config/pulse"
  # Wine mixes to the server's default rate, not the sink's: both at the stream's rate, so that
  # neither wine nor the server resamples what the show plays.
  echo "default-sample-rate = $SINK_RATE" >"$dir/.config/pulse/daemon.conf"
  HOME=$dir XDG_RUNTIME_DIR=$dir/runtime pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-target=stderr -L "module-native-protocol-unix socket=$dir/socket auth-anonymous=1" \
    -L "module-null-sink sink_name=show" >"$dir/pulse.log" 2>&1 &
  pulse_pid=$!
  export PULSE_SERVER=unix:$dir/socket
  local tries
  for tries in $(seq 50); do
    pactl info >/dev/null 2>&1 && return 0
    kill -0 "$pulse_pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "PulseAudio did not start: $(tail -n 3 "$dir/pulse.log")" >&2
  return 1
}

stop_pulse_sink() {
  [ -n "$pulse_pid" ] || return 0
  kill "$pulse_pid" 2>/dev/null || true
  wait "$pulse_pid" 2>/dev/null || true
  pulse_pid=""
}
