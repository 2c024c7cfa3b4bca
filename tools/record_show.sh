#!/usr/bin/env bash
# Records what the show plays: the real program on a private Xvfb server with SDL's "disk" audio
# driver, which writes the device's stream (signed 16-bit stereo, machine byte order, at the rate the
# device opened, 48000 Hz as it asks) to a file in real time. A key leaves the title screen, Esc
# ends the show once the file holds SECONDS of sound (the driver's pace can lag the clock on a busy
# machine, so the file is watched rather than the clock).
#
# Usage: tools/record_show.sh FIREWORKS SECONDS STREAM.raw
#   FIREWORKS  the program; its directory holds the five samples 0a.wav ... 0e.wav
# Then: tools/sound_report.py STREAM.raw
set -euo pipefail

fireworks=$(realpath "$1")
seconds=$2
stream=$(realpath "$3")
work=$(mktemp -d)
xvfb_pid=""
show_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Runs the command every 0.2 s until it succeeds, for at most 30 s.
wait_until() {
  local deadline=$((SECONDS + 30))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || { echo "timed out: $*" >&2; exit 1; }
    sleep 0.2
  done
}

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until grep -q '^[0-9]' "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
wait_until xdotool getdisplaygeometry

cp "$(dirname "$fireworks")"/0[a-e].wav "$work/"
rm -f "$stream"
(cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$stream" exec "$fireworks") &
show_pid=$!
wait_until xdotool search --name "Korvalen 2009"
window=$(xdotool search --name "Korvalen 2009" | head -n1)
sleep 1
xdotool key --window "$window" space
stream_bytes=$((seconds * 48000 * 4))
until [ "$(stat -c %s "$stream" 2>/dev/null || echo 0)" -ge "$stream_bytes" ]; do sleep 0.2; done
xdotool key --window "$window" Escape
wait "$show_pid"
show_pid=""
echo "recorded $(($(stat -c %s "$stream") / 4)) frames into $stream"
