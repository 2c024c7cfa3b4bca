#!/usr/bin/env bash
# The Windows build under wine on a private Xvfb server, with a private PulseAudio null sink as its
# sound device: what it shows, judged from screenshots, what it plays, judged from a recording of
# the sink, and how it ends, for a whole show and for the ways it can go wrong.
#
# Usage: windows_e2e.sh FIREWORKS_EXE XWD_COUNT WM_CLOSE
#   FIREWORKS_EXE  the Windows program; its directory holds the five samples 0a.wav ... 0e.wav
#   XWD_COUNT      counts the pixels of a kind in a rectangle of an xwd screenshot
#   WM_CLOSE       sends a window the window manager's close request
# E2E_SCREENSHOT_DIR: when set, windows-title.png, windows-show.png and windows-ending.png of the
# whole show, windows-box.png of the error box and windows-wide-title.png are saved there. Exits 77 (skipped) when a tool is missing.
set -euo pipefail
export LC_ALL=C

fireworks=$(realpath "$1")
xwd_count=$(realpath "$2")
wm_close=$(realpath "$3")
sample_dir=$(dirname "$fireworks")

tools=(Xvfb xdotool xwd wine wineboot wineserver pulseaudio pactl parec python3)
[ -n "${E2E_SCREENSHOT_DIR:-}" ] && tools+=(convert)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
. "$(dirname "$0")/../e2e/e2e_common.sh"
. "$(dirname "$0")/wine_session.sh"
. "$(dirname "$0")/recording.sh"
failure_shot=windows-failure.png
# Wine without its sound drivers has no sound device at all.
NO_SOUND_DEVICE="WINEDLLOVERRIDES=mscoree,mshtml=;winepulse.drv,winealsa.drv,wineoss.drv=d"
on_cleanup stop_recording
on_cleanup stop_wine_prefix
on_cleanup stop_pulse_sink

# The program under wine; the exit code of the Windows process is wine's.
start_show() {
  local dir=$1
  shift
  (cd "$dir" && exec env "$@" wine "$fireworks") >"$work/show.out" 2>"$work/show.err" &
  show_pid=$!
}

step "X server, sound server, wine prefix"
start_xvfb
start_pulse_sink "$work/pulse" || fail "no PulseAudio server"
start_wine_prefix "$work/prefix" || fail "wineboot failed: $(tail -n 3 "$work/prefix.boot.log")"

step "the whole show: title, show with launch sounds, Esc, ending"
run_dir=$(new_run_dir)
start_recording
start_and_find_window "$run_dir"
wait_until "the title screen" title_shown 10000
save_shot windows-title.png
press "$window" space
show_started_ms=$(now_ms)
wait_until "the bottom line" bottom_line_shown
wait_until "the greeting banner" sky_lit 5000
wait_until "bursts, 9 s into the show" bursts_shown
save_shot windows-show.png
wait_until "launch sounds in the recording" launch_heard
show_running || fail "the program ended by itself"
press "$window" Escape
wait_until "the closing text" closing_text_shown
save_shot windows-ending.png
wait_until "the screen covered in outlines" screen_all_outline
expect_exit 0
stop_recording
read -r peak clipped < <(sound_levels)
echo "recording: peak $peak of 32767, $clipped clipped samples"
((clipped == 0)) || fail "$clipped clipped samples in the recording"

step "a missing sample: the box, then the show"
run_dir=$(new_run_dir)
rm "$run_dir/0c.wav"
start_and_find_window "$run_dir"
wait_until "the title screen" title_shown 1000
press "$window" space
wait_until "the error box \"Sonobox\"" window_exists Sonobox
shoot && save_shot windows-box.png
dismiss_error_box
wait_until "the bottom line" bottom_line_shown
wait_until "the greeting banner" sky_lit 5000
press "$window" Escape
expect_exit 0

step "no sound device: the box, the message, a key, exit code 0"
no_sound_then_key "$NO_SOUND_DEVICE"

step "closing the window while the program waits for a key"
reach_no_sound_wait "$NO_SOUND_DEVICE"
"$wm_close" "$window" || fail "could not send the close request"
expect_exit 0

step "End task while the error box is up: the box goes, exit code 0"
run_dir=$(new_run_dir)
rm "$run_dir/0c.wav"
start_and_find_window "$run_dir"
wait_until "the title screen" title_shown 1000
press "$window" space
wait_until "the error box \"Sonobox\"" window_exists Sonobox
# taskkill without /F asks the program's windows to close (WM_CLOSE), as Task Manager's End task does.
wine taskkill /IM "$(basename "$fireworks")" >"$work/taskkill.log" 2>&1 || fail "taskkill failed: $(cat "$work/taskkill.log")"
expect_exit 0

step "closing the window during the show"
close_during_show

step "the sound server going away during the show: the show runs on, silent"
run_dir=$(new_run_dir)
start_and_find_window "$run_dir"
wait_until "the title screen" title_shown 1000
press "$window" space
show_started_ms=$(now_ms)
wait_until "the greeting banner" sky_lit 5000
stop_pulse_sink
wait_until "bursts, 9 s into the show" bursts_shown
show_running || fail "the program ended when the sound server went away"
press "$window" Escape
wait_until "the closing text" closing_text_shown
expect_exit 0

step "a wide screen: the picture scaled aspect-true with crisp pixels between black bars"
# The wineserver keeps the size of the screen it started on: a new prefix for the new server.
stop_wine_prefix
start_xvfb 1280x720
start_wine_prefix "$work/wide-prefix" || fail "wineboot failed: $(tail -n 3 "$work/wide-prefix.boot.log")"
run_dir=$(new_run_dir)
start_and_find_window "$run_dir"
# 1.2 times 800×600 is 960×720, with bars of 160 columns left and right.
title_scaled() {
  shoot || return 1
  local text fire bars
  text=$(count 556 350 125 19 FFFF00)          # the title's 378 glyph pixels, 1.44 times
  fire=$(count 160 623 960 97 fire)
  bars=$(($(count 0 0 160 720 lit) + $(count 1120 0 160 720 lit)))
  ((text > 500 && fire > 5000 && bars == 0))
}
wait_until "the title scaled between black bars" title_scaled
save_shot windows-wide-title.png
"$wm_close" "$window" || fail "could not send the close request"
expect_exit 0

echo "all Windows end-to-end checks passed"
