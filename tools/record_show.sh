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
sample_dir=$(dirname "$fireworks")
seconds=$2
stream=$(realpath "$3")
work=$(mktemp -d)
. "$(dirname "$0")/../tests/e2e/e2e_common.sh"

start_xvfb >/dev/null
rm -f "$stream"
start_and_find_window "$(new_run_dir)" SDL_DISKAUDIOFILE="$stream"
sleep 1
press "$window" space
stream_bytes=$((seconds * 48000 * 4))
until [ "$(stat -c %s "$stream" 2>/dev/null || echo 0)" -ge "$stream_bytes" ]; do
  show_running || fail "the program ended by itself"
  sleep 0.2
done
press "$window" Escape
expect_exit 0
echo "recorded $(($(stat -c %s "$stream") / 4)) frames into $stream"
