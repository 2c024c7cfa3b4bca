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

TIMEOUT=30   # seconds for any one thing to appear; the machine may be busy
TITLE="Korvalen 2009"

work=$(mktemp -d)
xvfb_pid=""
show_pid=""
# Every step may fail (the program may have ended already) without stopping the others.
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

step() { echo "--- $*"; }

fail() {
  echo "FAILED: $*" >&2
  if [ -s "$work/show.err" ]; then
    echo "the program's stderr:" >&2
    cat "$work/show.err" >&2
  fi
  if [ -n "$shot_dir" ] && [ -s "$work/shot.xwd" ]; then
    mkdir -p "$shot_dir"
    convert "xwd:$work/shot.xwd" "png:$shot_dir/failure.png" && echo "last screenshot: $shot_dir/failure.png" >&2
  fi
  exit 1
}

# Runs the command every 0.2 s until it succeeds; fails the test after TIMEOUT seconds.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + TIMEOUT))
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep 0.2
  done
}

now_ms() {
  local micros=${EPOCHREALTIME/./}
  echo $((micros / 1000))
}

shoot() { xwd -root -silent >"$work/shot.xwd"; }

# Pixels of a kind (RRGGBB, fire or lit; see xwd_count) in a rectangle of the last screenshot.
count() { "$xwd_count" "$work/shot.xwd" "$@" 2>/dev/null || echo 0; }

save_shot() {
  [ -n "$shot_dir" ] || return 0
  mkdir -p "$shot_dir"
  convert "xwd:$work/shot.xwd" "png:$shot_dir/$1"
}

# xdotool's `search --name` cannot read a UTF-8 typed WM_NAME, which is how SDL names its message
# box, so the top-level windows are listed and their names read one by one.
window_named() {
  local window
  for window in $(xdotool search --maxdepth 1 --classname '' 2>/dev/null); do
    if [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$1" ]; then
      echo "$window"
      return 0
    fi
  done
  return 1
}

window_exists() { window_named "$1" >/dev/null; }
window_gone() { ! window_named "$1" >/dev/null; }

press() {   # window, key
  # Typed on the keyboard (XTEST), as a person types: the key goes to the window with the focus.
  timeout 5 xdotool windowfocus --sync "$1" key "$2" || fail "could not press $2"
}

# A scratch directory with the samples; the program loads them from its working directory.
new_run_dir() {
  local dir
  dir=$(mktemp -d "$work/run.XXXX") || return 1
  cp "$sample_dir"/0[a-e].wav "$dir/" || return 1
  echo "$dir"
}

# Starts the program in the given directory; further arguments are extra environment settings.
# In a sanitizer build the leak check is on, with LSAN_OPTIONS from the caller (the debug test
# preset names tools/lsan.supp), so a leak of the program's own turns its exit code into a failure.
start_show() {
  local dir=$1
  shift
  (cd "$dir" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    "$@" "$fireworks") \
    >"$work/show.out" 2>"$work/show.err" &
  show_pid=$!
}

show_running() { kill -0 "$show_pid" 2>/dev/null; }
show_ended() { ! show_running; }

# Waits for the program to end and checks its exit code.
expect_exit() {
  wait_until "the program to end" show_ended
  local code=0
  wait "$show_pid" || code=$?
  show_pid=""
  [ "$code" -eq "$1" ] || fail "exit code $code, expected $1"
}

# Starts the program and waits for its window; sets `window`.
start_and_find_window() {
  start_show "$@"
  wait_until "the window \"$TITLE\"" window_exists "$TITLE"
  window=$(window_named "$TITLE")
}

# The fire grows from nothing: some 5000 pixels after 1.5 s, 10000 after 3 s.
title_shown() {   # with at least this many pixels of fire
  shoot || return 1
  local text fire
  text=$(count 330 292 104 16 FFFF00)
  fire=$(count 0 519 800 80 fire)
  ((text > 340 && fire > $1))   # 378 glyph pixels
}

bottom_line_shown() {
  shoot || return 1
  local greeting hint greeting_shadow hint_shadow
  greeting=$(count 10 584 281 16 FFFF00)
  hint=$(count 700 584 80 16 FFFF00)
  greeting_shadow=$(count 11 585 281 16 808080)
  hint_shadow=$(count 701 585 80 16 808080)
  # Of 933 and 261 glyph pixels, with 523 and 140 of their shadows not under the text.
  ((greeting > 840 && hint > 235 && greeting_shadow > 470 && hint_shadow > 125))
}

# Particles anywhere between the banner's rise and the fire band.
sky_lit() {   # at least this many pixels
  shoot || return 1
  (($(count 0 50 800 451 lit) > $1))
}

# The banner bursts into sparks after about 3 s; the launches follow from about 6.5 s, and by 9 s
# their bursts have more than doubled the lit pixels the banner's sparks leave.
bursts_shown() { (($(now_ms) >= show_started_ms + 9000)) && sky_lit 4000; }

closing_text_shown() {
  shoot || return 1
  (($(count 330 292 152 16 FFFF00) > 230))   # of 258 glyph pixels
}

screen_all_outline() {
  shoot || return 1
  (($(count 0 0 800 600 101010) > 800 * 600 * 99 / 100))
}

no_sound_line_shown() {
  shoot || return 1
  (($(count 0 0 800 16 FFFFFF) > 570))   # of 634 glyph pixels
}

# Waits for the program's error box and answers it with Return; the program waits until then.
dismiss_error_box() {
  wait_until "the error box \"Sonobox\"" window_exists Sonobox
  press "$(window_named Sonobox)" Return
  wait_until "the error box to close" window_gone Sonobox
}

step "X server"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# -displayfd makes Xvfb take the first display number that has no lock file and write it here.
# -noreset: by default the server resets whenever its last client leaves, and a program started
# during that reset finds no display.
display_known() { grep -qs '^[0-9]' "$work/display"; }
wait_until "Xvfb to choose a display" display_known
export DISPLAY=":$(head -n1 "$work/display")"
wait_until "Xvfb on $DISPLAY to accept connections" xdotool getdisplaygeometry >/dev/null
echo "display $DISPLAY"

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
run_dir=$(new_run_dir)
start_and_find_window "$run_dir" SDL_AUDIODRIVER=nosuchdriver
wait_until "the title screen" title_shown 1000
press "$window" space
dismiss_error_box
wait_until "\"Error: no Sound available!\" at the top left" no_sound_line_shown
show_running || fail "the program ended without waiting for a key"
press "$window" q
expect_exit 0

step "closing the window during the show"
run_dir=$(new_run_dir)
start_and_find_window "$run_dir"
wait_until "the title screen" title_shown 1000
press "$window" space
wait_until "the greeting banner" sky_lit 5000
"$wm_close" "$window" || fail "could not send the close request"
closed_ms=$(now_ms)
expect_exit 0
closing_took=$(($(now_ms) - closed_ms))
((closing_took < 5000)) || fail "the program took $closing_took ms to end after the close request"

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
