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

TIMEOUT=30         # seconds for any one thing to appear; the machine may be busy
PROMPT_MS=2000     # how soon the program must be gone after a signal, a close or a lost display
TITLE="Korvalen 2009"
LOST_DISPLAY_LINE="fireworks: lost the connection to the display"

work=$(mktemp -d)
xvfb_pid=""
show_pid=""
# A program that hangs may no longer end on SIGTERM.
cleanup() {
  [ -n "$show_pid" ] && kill -KILL "$show_pid" 2>/dev/null || true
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
  if [ -n "${E2E_SCREENSHOT_DIR:-}" ] && [ -s "$work/shot.xwd" ]; then
    mkdir -p "$E2E_SCREENSHOT_DIR"
    cp "$work/shot.xwd" "$E2E_SCREENSHOT_DIR/waits-failure.xwd" && echo "last screenshot: $E2E_SCREENSHOT_DIR/waits-failure.xwd" >&2
  fi
  exit 1
}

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

# A fresh X server of the given size; sets DISPLAY.
start_x() {
  [ -n "$xvfb_pid" ] && stop_x
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until "Xvfb to choose a display" grep -qs '^[0-9]' "$work/display"
  export DISPLAY=":$(head -n1 "$work/display")"
  wait_until "Xvfb on $DISPLAY to accept connections" xdotool getdisplaygeometry >/dev/null
}

stop_x() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

shoot() { xwd -root -silent >"$work/shot.xwd"; }
count() { "$xwd_count" "$work/shot.xwd" "$@" 2>/dev/null || echo 0; }

# xdotool's `search --name` cannot read a UTF-8 typed WM_NAME, so the top-level windows are
# listed and their names read one by one.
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

# Typed on the keyboard (XTEST), as a person types: the key goes to the window with the focus.
press() { timeout 5 xdotool windowfocus --sync "$1" key "$2" || fail "could not press $2"; }

new_run_dir() {
  local dir
  dir=$(mktemp -d "$work/run.XXXX") || return 1
  cp "$sample_dir"/0[a-e].wav "$dir/" || return 1
  echo "$dir"
}

start_show() {
  local dir=$1
  shift
  (cd "$dir" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@" "$fireworks") \
    >"$work/show.out" 2>"$work/show.err" &
  show_pid=$!
}

show_running() { kill -0 "$show_pid" 2>/dev/null; }
show_ended() { ! show_running; }

start_and_find_window() {
  start_show "$@"
  wait_until "the window \"$TITLE\"" window_exists "$TITLE"
  window=$(window_named "$TITLE")
}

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

sky_lit() {
  shoot || return 1
  (($(count 0 50 800 451 lit) > $1))
}

closing_text_shown() {
  shoot || return 1
  (($(count 330 292 152 16 FFFF00) > 230))
}

no_sound_line_shown() {
  shoot || return 1
  (($(count 0 0 800 16 FFFFFF) > 570))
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
start_x 800x600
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
start_x 1280x720
run_dir=$(new_run_dir)
rm "$run_dir/0c.wav"
start_and_find_window "$run_dir"
# 720 / 600: 120 %, 960 pixels wide from x = 160.
wait_until "the title screen scaled to 960x720" title_scaled 160 120
press "$window" space
wait_until "the error box \"Sonobox\"" window_exists Sonobox
lost_ms=$(now_ms)
stop_x
expect_prompt_exit 1 "$lost_ms" "the X server went away during the box"
lost_display_reported

step "the X server lost during the wait for a key without sound"
start_x 800x600
start_to_no_sound_wait
lost_ms=$(now_ms)
stop_x
expect_prompt_exit 1 "$lost_ms" "the X server went away during the key wait"
lost_display_reported

echo "all end-to-end checks of the waits passed"
