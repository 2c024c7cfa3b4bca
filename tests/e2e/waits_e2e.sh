#!/usr/bin/env bash
# The real program while it waits, on Xvfb servers of its own: an error box or the wait for a key
# keeps the window answering the desktop and its picture on screen, and ends promptly on a
# signal, a close or a lost X server; an Esc after a burst of keys still ends the show; the
# picture fills other screen sizes with its aspect kept; no GL is loaded where GL is software.
#
# Usage: waits_e2e.sh FIREWORKS XWD_COUNT WM_CLOSE WM_PING KEY_BURST
#   FIREWORKS  the program; its directory holds the five samples 0a.wav ... 0e.wav
#   XWD_COUNT  counts the pixels of a kind in a rectangle of an xwd screenshot
#   WM_CLOSE   sends a window the window manager's close request
#   WM_PING    sends a window the window manager's "are you alive" ping and waits for the answer
#   KEY_BURST  sends a window many key presses and an Esc in one flush
# FIREWORKS_PRESENT=gl in the environment runs it all on the GL renderer. E2E_SCREENSHOT_DIR: where
# the last screenshot goes when a check fails.
# Exits 77 (skipped) when the X tools are missing.
set -euo pipefail
export LC_ALL=C

fireworks=$(realpath "$1")
xwd_count=$(realpath "$2")
wm_close=$(realpath "$3")
wm_ping=$(realpath "$4")
key_burst=$(realpath "$5")
sample_dir=$(dirname "$fireworks")

for tool in Xvfb xdotool xwd; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

PROMPT_MS=2000     # how soon the program must be gone after a signal, a close or a lost display
LOST_DISPLAY_LINE="fireworks: lost the connection to the display"

work=$(mktemp -d)
. "$(dirname "$0")/e2e_common.sh"
failure_shot=waits-failure.xwd
show_stop_signal=KILL   # a program that hangs may no longer end on SIGTERM
show_env=(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")

# Waits at most PROMPT_MS from `since` for the program to end and checks its exit code.
expect_prompt_exit() {   # code, since (ms), what happened
  while show_running && (($(now_ms) - $2 < PROMPT_MS)); do sleep 0.02; done
  local took=$(($(now_ms) - $2))
  show_running && fail "still running $took ms after $3"
  local code=0
  wait "$show_pid" || code=$?
  show_pid=""
  [ "$code" -eq "$1" ] || fail "exit code $code after $3, expected $1"
  echo "ended $took ms after $3, exit code $code"
}

# The title, the fire band and the black bars, on a screen of the given size, where the picture
# is scaled by `scale` (an integer percentage) and starts `left` pixels from the left.
title_scaled() {   # left, scale percent
  shoot || return 1
  local left=$1 scale=$2
  local right=$((left + 800 * scale / 100))
  local text fire bars
  text=$(count $((left + 330 * scale / 100)) $((292 * scale / 100)) $((104 * scale / 100)) $((16 * scale / 100)) FFFF00)
  fire=$(count "$left" $((519 * scale / 100)) $((800 * scale / 100)) $((80 * scale / 100)) fire)
  bars=$(($(count 0 0 "$left" 100000 lit) + $(count "$right" 0 100000 100000 lit)))
  # 378 glyph pixels at full size; some 10000 pixels of fire after 3 s.
  ((text > 340 * scale * scale / 10000 && fire > 8000 && bars == 0))
}

bottom_line_shown() {
  shoot || return 1
  (($(count 10 584 281 16 FFFF00) > 840 && $(count 700 584 80 16 FFFF00) > 235))
}

gl_loaded() { grep -qE 'libGLX|libEGL|libLLVM|_dri\.so' "/proc/$show_pid/maps"; }

# Up to the error box of a missing sample; sets `window`.
start_to_box() {
  local run_dir
  run_dir=$(new_run_dir)
  rm "$run_dir/0c.wav"
  start_and_find_window "$run_dir" "$@"
  wait_until "the title screen" title_scaled 0 100
  press "$window" space
  wait_until "the error box \"Sonobox\"" window_exists Sonobox
}

# Up to the wait for a key after "Error: no Sound available!"; sets `window`.
start_to_no_sound_wait() {
  start_to_box SDL_AUDIODRIVER=nosuchdriver
  press "$(window_named Sonobox)" Return
  wait_until "\"Error: no Sound available!\"" no_sound_line_shown
}

lost_display_reported() {
  [ "$(tail -n 1 "$work/show.err")" = "$LOST_DISPLAY_LINE" ] ||
    fail "expected \"$LOST_DISPLAY_LINE\" as the last line on stderr"
}

step "the picture without GL; 200 keys and an Esc in one burst end the show"
start_xvfb 800x600
start_and_find_window "$(new_run_dir)"
wait_until "the title screen" title_scaled 0 100
if [ "${FIREWORKS_PRESENT:-}" != gl ]; then
  ! gl_loaded || fail "GL is loaded although the X server draws GL in software"
fi
press "$window" space
wait_until "the greeting banner" sky_lit 5000
"$key_burst" "$window" 200 || fail "could not send the keys"
wait_until "the closing text" closing_text_shown
wait_until "the program to end" show_ended
expect_prompt_exit 0 "$(now_ms)" "the ending"

step "a box up: the window answers the ping, keeps its picture; a close ends with 0"
start_to_box
"$wm_ping" "$window" 1000 || fail "the window did not answer the ping while the box was up"
bottom_line_shown || fail "the window lost its picture while the box was up"
"$wm_close" "$window" || fail "could not send the close request"
expect_prompt_exit 0 "$(now_ms)" "the close request during the box"

step "a box up: SIGTERM ends with 0"
start_to_box
kill -TERM "$show_pid"
expect_prompt_exit 0 "$(now_ms)" "SIGTERM during the box"

step "the wait for a key without sound: the ping is answered; SIGINT ends with 0"
start_to_no_sound_wait
"$wm_ping" "$window" 1000 || fail "the window did not answer the ping during the key wait"
kill -INT "$show_pid"
expect_prompt_exit 0 "$(now_ms)" "SIGINT during the key wait"

step "a wider screen: the picture scaled with bars; the X server lost during a box"
start_xvfb 1280x720
run_dir=$(new_run_dir)
rm "$run_dir/0c.wav"
start_and_find_window "$run_dir"
# 720 / 600: 120 %, 960 pixels wide from x = 160.
wait_until "the title screen scaled to 960x720" title_scaled 160 120
press "$window" space
wait_until "the error box \"Sonobox\"" window_exists Sonobox
lost_ms=$(now_ms)
stop_xvfb
expect_prompt_exit 1 "$lost_ms" "the X server went away during the box"
lost_display_reported

step "the X server lost during the wait for a key without sound"
start_xvfb 800x600
start_to_no_sound_wait
lost_ms=$(now_ms)
stop_xvfb
expect_prompt_exit 1 "$lost_ms" "the X server went away during the key wait"
lost_display_reported

echo "all end-to-end checks of the waits passed"
