#!/usr/bin/env bash
# The real program on a private Xvfb server: what it shows, judged from screenshots, and how it ends,
# for a whole show and for the ways it can go wrong.
#
# Usage: show_e2e.sh FIREWORKS XWD_COUNT WM_CLOSE
#   FIREWORKS  the program; its directory holds the five samples 0a.wav ... 0e.wav
#   XWD_COUNT  counts the pixels of a kind in a rectangle of an xwd screenshot
#   WM_CLOSE   sends a window the window manager's close request
# E2E_SCREENSHOT_DIR: when set, title.png, show.png and ending.png of the whole show are saved there.
# Exits 77 (skipped) when the X tools are missing.
set -euo pipefail
export LC_ALL=C

fireworks=$(realpath "$1")
xwd_count=$(realpath "$2")
wm_close=$(realpath "$3")
sample_dir=$(dirname "$fireworks")
shot_dir=${E2E_SCREENSHOT_DIR:-}

tools=(Xvfb xdotool xwd)
[ -n "$shot_dir" ] && tools+=(convert)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
. "$(dirname "$0")/e2e_common.sh"
failure_shot=failure.png

step "X server"
start_xvfb

step "the whole show: title, show, Esc, ending"
run_dir=$(new_run_dir)
start_and_find_window "$run_dir"
wait_until "the title screen" title_shown 10000
save_shot title.png
press "$window" space
show_started_ms=$(now_ms)
wait_until "the bottom line" bottom_line_shown
wait_until "the greeting banner" sky_lit 5000
wait_until "bursts, 9 s into the show" bursts_shown
save_shot show.png
show_running || fail "the program ended by itself"
press "$window" Escape
wait_until "the closing text" closing_text_shown
save_shot ending.png
wait_until "the screen covered in outlines" screen_all_outline
expect_exit 0

step "a missing sample: the box, then the show"
run_dir=$(new_run_dir)
rm "$run_dir/0c.wav"
start_and_find_window "$run_dir"
wait_until "the title screen" title_shown 1000
press "$window" space
dismiss_error_box
wait_until "the bottom line" bottom_line_shown
wait_until "the greeting banner" sky_lit 5000
press "$window" Escape
expect_exit 0

step "a sample of another format: the box, then exit code 1"
run_dir=$(new_run_dir)
# A mono 8-bit 11025 Hz WAVE of 100 silent samples.
{
  printf 'RIFF\x88\x00\x00\x00WAVEfmt \x10\x00\x00\x00'
  printf '\x01\x00\x01\x00\x11\x2b\x00\x00\x11\x2b\x00\x00\x01\x00\x08\x00'
  printf 'data\x64\x00\x00\x00'
  head -c 100 /dev/zero | tr '\0' '\200'
} >"$run_dir/0b.wav"
start_and_find_window "$run_dir"
wait_until "the title screen" title_shown 1000
press "$window" space
dismiss_error_box
expect_exit 1

step "no audio driver: the box, the message, a key, exit code 0"
no_sound_then_key SDL_AUDIODRIVER=nosuchdriver

step "closing the window during the show"
close_during_show

step "no display: one line on stderr, exit code 1"
# A session without a display still has its runtime directory; without one, libwayland, which SDL
# asks first, complains on stderr itself.
runtime_dir=$(mktemp -d "$work/runtime.XXXX")
run_dir=$(new_run_dir)
code=0
(cd "$run_dir" &&
  timeout "$TIMEOUT" env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$runtime_dir" \
    "$fireworks") \
  >"$work/show.out" 2>"$work/show.err" || code=$?
[ "$code" -eq 1 ] || fail "exit code $code without a display, expected 1"
lines=$(wc -l <"$work/show.err")
[ "$lines" -eq 1 ] && [ -n "$(tr -d '[:space:]' <"$work/show.err")" ] ||
  fail "expected one line on stderr without a display, got $lines"
echo "without a display: $(cat "$work/show.err")"

echo "all end-to-end checks passed"
